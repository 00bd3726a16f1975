// The directory file and the access checks: the input gives a user name, a
// default domain and a tree's access list text, then the directory file.
// Every check must end (groups may contain each other) and never raise
// anything but the directory's own errors.
#include <cstdint>
#include <memory>

#include "core/registry/access_checks.h"
#include "core/registry/tree_db.h"
#include "core/tree/tree.h"
#include "platform/directory/directory_service.h"
#include "platform/directory/file_directory.h"
#include "tests/fuzz/fuzz_support.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::string user = in.ConsumeRandomLengthString(40);
    const std::string domain = in.ConsumeRandomLengthString(20);
    const std::string list = in.ConsumeRandomLengthString(80);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    std::shared_ptr<const Directory> directory;
    fuzz::tolerateErrors([&] { directory = FileDirectory::parse(bytes, "fuzz"); });
    setCurrentDirectory(directory);

    Ref<Tree> tree = make<Tree>();
    tree->setDomain(domain);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        tree->acl()->add(list.substr(start, end - start), domain, 0x80000000, 1);
        start = end + 1;
    }
    Ref<TreeDb> db = make<TreeDb>();
    std::vector<Variant> args{Variant(tree), Variant(user)};
    fuzz::tolerateErrors([&] { db->invoke("CheckTreeAccess", MemberKind::Method, args); });
    fuzz::tolerateErrors([&] { (void)access::GetAdsPath(directory.get(), domain, user); });
    for (const Ref<ACE>& entry : tree->acl()->entries())
        fuzz::tolerateErrors([&] { (void)access::IsMemberOf(directory.get(), user, entry->trustee()); });
    setCurrentDirectory(nullptr);
    return 0;
}
