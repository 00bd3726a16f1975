#include <string>

#include "core/check/item_checks.h"
#include "core/check/store_checks.h"
#include "core/tree/database_reader.h"
#include "core/tree/item_record.h"
#include "core/tree/tree.h"

namespace qv::check {

void CheckDatabase(const Tree& tree, const CheckOptions& options, Findings& findings, ProgressSink* progress) {
    DatabaseReader reader;
    try {
        reader.open(tree);
        LevelChecks levels(findings, "row");
        ItemChecks items(findings, tree, options, "row");
        ProgressPacer pacer(progress);
        ItemRecord record;
        int64_t row = 0;
        bool anyItem = false;
        while (!reader.eof()) {
            ++row;
            pacer.step(double(row), 0);
            reader.readRow(record);
            if (row == 1 && !record.has(ItemRecord::kLevel)) {
                findings.error(0, "the query returns no QVLEVEL column");
                reader.close();
                return;
            }
            LevelChecks::Outcome outcome = levels.next(row, record);
            if (outcome == LevelChecks::Outcome::TreeEnds) break;
            if (outcome == LevelChecks::Outcome::BackLink) {
                std::string scratch;
                std::string_view href;
                if (record.tryText(ItemRecord::kHref, href, scratch)) items.backLinkHref(row, href);
            } else {
                // A row whose level is unreadable still has its values checked but does not count
                // as an item, so a result of such rows alone also gets the "no item" finding.
                anyItem = anyItem || outcome == LevelChecks::Outcome::Item;
                items.values(row, record);
            }
            reader.moveNext();
        }
        if (!anyItem) findings.error(0, "the query returns no item");
        reader.close();
    } catch (const Error& e) {
        // The rethrown error keeps its code and source; only the description is replaced.
        reader.closeQuietly();
        throw Error(e.code(), e.source(), describeFailure(tree, e.description()));
    }
}

}  // namespace qv::check
