/*
 * Runs the store check that fits a tree's data source and keeps its findings for reading by
 * position. checkTree picks the store kind, passes it the options, the findings list and an
 * optional progress forwarder, then sorts what was found by line. The readers go through at(),
 * which tests the index against the latest run, so checkTree has to come first: until then the
 * list is empty and each index raises.
 */
#include "core/check/tree_check.h"

#include <new>
#include <optional>
#include <vector>

#include "core/core_errors.h"
#include "core/tree/store_kind.h"
#include "core/tree/tree.h"

namespace qv {
namespace {

// Forwards a check's progress to the caller's object by a late-bound call.
class LateBoundProgress final : public check::ProgressSink {
public:
    explicit LateBoundProgress(Ref<Object> target) : target_(std::move(target)) {}
    void progress(double done, double total) override {
        // Refilled for each call, so nothing the called method leaves in the arguments reaches the
        // next one.
        args_.assign({Variant(done), Variant(total)});
        target_->invoke("Progress", MemberKind::Method, args_);
    }

private:
    Ref<Object> target_;
    std::vector<Variant> args_;
};

}  // namespace

int32_t TreeCheck::checkTree(Variant& oTree) {
    Ref<Tree> tree = refCast<Tree>(oTree.toObject());
    if (!tree) throw errors::typeMismatch();
    // Cleared only after the type test: an object of another type leaves the earlier findings in
    // place, while a store that fails later does not.
    findings_ = check::Findings();
    const std::string& source = tree->dataSource();
    const StoreKind* kind = storeKindFor(source);
    const bool database = kind && !kind->versionedByFile();
    unit_ = database ? "row" : "line";
    std::optional<LateBoundProgress> sink;
    if (progress_) sink.emplace(progress_);
    check::ProgressSink* progress = sink ? &*sink : nullptr;
    const std::string store = database ? tree->name() : tree->physicalPath();
    try {
        if (kind)
            kind->check(*tree, options_, findings_, progress);
        else
            findings_.error(0, "the data source '" + source + "' names no store");
    } catch (const Error& e) {
        // The failure's own number gives way to 1410 and its description becomes the cause.
        // Findings added before the failure stay in the list, unsorted.
        throw core_errors::kUnableToCheck.raised(store, e.description());
    } catch (const std::bad_alloc&) {
        throw core_errors::kUnableToCheck.raised(store, "Out of memory");
    }
    findings_.sortByLine();
    return count();
}

const check::Finding& TreeCheck::at(int32_t index) const {
    // Tested before the subtraction, so 0 or a negative index never turns into a huge size_t;
    // index 1 reads element 0.
    if (index < 1 || index > count()) throw errors::badIndex();
    return findings_.all()[size_t(index - 1)];
}

std::string TreeCheck::severity(int32_t lngIndex) const {
    return at(lngIndex).severity == check::Finding::Severity::Error ? "error" : "warning";
}

const ClassInfo& TreeCheck::classInfo() const {
    static const ClassInfo info = ClassBuilder<TreeCheck>("TreeCheck", "Quorvel.TreeCheck")
                                      .method<&TreeCheck::checkTree>("CheckTree", {byRef("oTree")})
                                      .get<&TreeCheck::count>("Count")
                                      .get<&TreeCheck::line>("Line", {byVal("lngIndex")})
                                      .get<&TreeCheck::severity>("Severity", {byVal("lngIndex")})
                                      .get<&TreeCheck::message>("Message", {byVal("lngIndex")})
                                      .get<&TreeCheck::unit>("Unit")
                                      .get<&TreeCheck::maxLineLength>("MaxLineLength")
                                      .let<&TreeCheck::setMaxLineLength>("MaxLineLength", {byVal("lngBytes")})
                                      .get<&TreeCheck::checkTrustees>("CheckTrustees")
                                      .let<&TreeCheck::setCheckTrustees>("CheckTrustees", {byVal("bCheck")})
                                      .get<&TreeCheck::progress>("Progress")
                                      .set<&TreeCheck::setProgress>("Progress", {byVal("oProgress")})
                                      .build();
    return info;
}

}  // namespace qv
