#include "platform/directory/file_directory.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/automation/platform_errors.h"
#include "platform/automation/text_case.h"
#include "platform/directory/directory_errors.h"
#include "platform/ini/ini_file.h"
#include "platform/automation/text_blanks.h"
#include "platform/directory/winnt_path.h"

namespace qv {

namespace {

enum class Kind { Domain, Workgroup, Computer, User, Group };

constexpr std::string_view kClassNames[] = {"Domain", "Workgroup", "Computer", "User", "Group"};

std::string_view className(Kind k) { return kClassNames[static_cast<int>(k)]; }

// The lookup key of a path or name: paths compare without regard to ASCII
// case.
std::string foldKey(std::string_view s) { return toLowerAscii(s); }

std::optional<Kind> kindOf(std::string_view text) {
    for (int i = 0; i < 5; ++i) {
        if (equalsNoCase(text, kClassNames[i])) return static_cast<Kind>(i);
    }
    return std::nullopt;
}

// The container of a path: everything before its last "/", or "WinNT:" for
// a path of one name.
std::string parentOf(std::string_view path, std::size_t nameCount) {
    if (nameCount == 1) return "WinNT:";
    return std::string(path.substr(0, path.rfind('/')));
}

std::string_view trim(std::string_view s) { return trimmed<isProfileBlank>(s); }

}  // namespace

struct FileDirectory::Data {
    struct Entry {
        std::string path;  // as the file spells it
        std::string parent;
        Kind kind;
        std::vector<std::string> members;            // groups: full paths, in file order
        std::unordered_set<std::string, NoCaseHash, NoCaseEqual> memberKeys;  // groups: member paths
    };

    std::vector<Entry> entries;
    // Keys compare without regard to case, so lookups need no folded copy.
    std::unordered_map<std::string, std::uint32_t, NoCaseHash, NoCaseEqual> byPath;  // full path
    std::unordered_map<std::string, std::uint32_t, NoCaseHash, NoCaseEqual> byName;  // domain, workgroup or computer

    // The entry that `path` names, or nothing. Raises nothing; `wellFormed`
    // tells whether the path had the WinNT shape.
    std::optional<std::uint32_t> resolve(std::string_view path, bool* wellFormed) const;
};

std::optional<std::uint32_t> FileDirectory::Data::resolve(std::string_view path, bool* wellFormed) const {
    const auto names = splitWinNtPath(path);
    if (wellFormed) *wellFormed = names.has_value();
    if (!names) return std::nullopt;
    if (auto it = byPath.find(path); it != byPath.end()) return it->second;
    // The short computer form: "WinNT://WEB01" and "WinNT://WEB01/account"
    // stand for the computer's full path (and an account local to it).
    if (names->size() > 2) return std::nullopt;
    auto named = byName.find((*names)[0]);
    if (named == byName.end() || entries[named->second].kind != Kind::Computer) return std::nullopt;
    if (names->size() == 1) return named->second;
    std::string full = entries[named->second].path;
    full.append(1, '/').append((*names)[1]);
    if (auto it = byPath.find(foldKey(full)); it != byPath.end()) return it->second;
    return std::nullopt;
}

namespace {

// The handle that bind returns: the shared, immutable directory data and
// the position of one entry in it.
class FileObject final : public DirectoryObject {
public:
    FileObject(std::shared_ptr<const FileDirectory::Data> data, std::uint32_t index)
        : data_(std::move(data)), index_(index) {}

    std::string adsPath() const override { return entry().path; }
    std::string parent() const override { return entry().parent; }
    std::string className() const override { return std::string(qv::className(entry().kind)); }

    bool isMember(std::string_view path) const override {
        const auto& e = entry();
        if (e.kind != Kind::Group) throw errors::memberNotFound("IsMember", directory_errors::kSource);
        // A path that binds is compared by its full spelling, so the short
        // computer forms find their members too.
        bool wellFormed = false;
        if (auto at = data_->resolve(path, &wellFormed)) {
            return e.memberKeys.find(std::string_view(data_->entries[*at].path)) != e.memberKeys.end();
        }
        return e.memberKeys.find(path) != e.memberKeys.end();
    }

    const std::vector<std::string>& members() const override {
        const auto& e = entry();
        if (e.kind != Kind::Group) throw errors::memberNotFound("Members", directory_errors::kSource);
        return e.members;
    }

private:
    const FileDirectory::Data::Entry& entry() const { return data_->entries[index_]; }

    std::shared_ptr<const FileDirectory::Data> data_;
    std::uint32_t index_;
};

// Builds the directory data from a parsed file, or raises fileInvalid with
// the first problem found.
class Builder {
public:
    Builder(const IniFile& file, std::string_view origin) : file_(file), origin_(origin) {}

    std::shared_ptr<FileDirectory::Data> build() {
        auto data = std::make_shared<FileDirectory::Data>();
        data_ = data.get();
        const std::vector<std::string> sections = file_.sectionNames();
        if (sections.empty()) fail("it holds no directory objects");
        data_->entries.reserve(sections.size());
        data_->byPath.reserve(sections.size() * 2);
        data_->byName.reserve(sections.size());

        // First every declared object, so that members and containers can be
        // looked up whatever their order in the file.
        std::vector<std::string> memberLists(sections.size());
        // (Not a vector<bool>: addDeclared writes through a bool*.)
        std::unique_ptr<bool[]> hasMembers(new bool[sections.size()]());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            addDeclared(sections[i], &memberLists[i], &hasMembers[i]);
        }
        const std::size_t declared = data_->entries.size();
        for (std::size_t i = 0; i < declared; ++i) checkContainer(static_cast<std::uint32_t>(i));
        for (std::size_t i = 0; i < declared; ++i) {
            if (hasMembers[i]) addMembers(static_cast<std::uint32_t>(i), memberLists[i]);
        }
        return data;
    }

private:
    [[noreturn]] void fail(std::string_view problem) const {
        throw directory_errors::fileInvalid(origin_, problem);
    }

    std::uint32_t addEntry(std::string path, Kind kind, std::size_t nameCount) {
        const auto at = static_cast<std::uint32_t>(data_->entries.size());
        if (!data_->byPath.emplace(foldKey(path), at).second) {
            fail("the object '" + path + "' is described twice");
        }
        std::string parent = parentOf(path, nameCount);
        data_->entries.push_back({std::move(path), std::move(parent), kind, {}, {}});
        if (kind == Kind::Domain || kind == Kind::Workgroup || kind == Kind::Computer) {
            const std::string& p = data_->entries[at].path;
            std::string_view name = std::string_view(p).substr(p.rfind('/') + 1);
            auto [it, added] = data_->byName.emplace(foldKey(name), at);
            if (!added) {
                fail("the name '" + std::string(name) + "' is used by both '" + data_->entries[it->second].path +
                     "' and '" + p + "'");
            }
        }
        return at;
    }

    void addDeclared(const std::string& path, std::string* memberList, bool* hasMembers) {
        const auto names = splitWinNtPath(path);
        if (!names) fail("the section [" + path + "] is not a WinNT path");

        // Every line must be a known key, given once.
        bool hasClass = false;
        for (const std::string& line : file_.sectionLines(path).value_or(std::vector<std::string>{})) {
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) fail("the object '" + path + "' has the line '" + line + "', which is no key");
            std::string_view key = std::string_view(line).substr(0, eq);
            bool* seen = nullptr;
            if (equalsNoCase(key, "Class")) seen = &hasClass;
            else if (equalsNoCase(key, "Members")) seen = hasMembers;
            else fail("the object '" + path + "' has the unknown key '" + std::string(key) + "'");
            if (*seen) fail("the object '" + path + "' sets " + std::string(key) + " twice");
            *seen = true;
        }
        if (!hasClass) fail("the object '" + path + "' has no Class");
        const std::string classText = file_.value(path, "Class").value_or("");
        const std::optional<Kind> kind = kindOf(classText);
        if (!kind) {
            fail("the object '" + path + "' has the Class '" + classText +
                 "', not Domain, Workgroup, Computer, User or Group");
        }
        const std::size_t n = names->size();
        switch (*kind) {
            case Kind::Domain:
            case Kind::Workgroup:
                if (n != 1) fail("the " + std::string(className(*kind)) + " '" + path + "' is not WinNT://name");
                break;
            case Kind::Computer:
                if (n != 2) fail("the Computer '" + path + "' is not WinNT://workgroup/name");
                break;
            case Kind::User:
            case Kind::Group:
                if (n == 1) {
                    fail("the " + std::string(className(*kind)) + " '" + path +
                         "' is not WinNT://domain/name or WinNT://workgroup/computer/name");
                }
                break;
        }
        if (*hasMembers) {
            if (*kind != Kind::Group) {
                fail("the " + std::string(className(*kind)) + " '" + path + "' has Members, which only a Group has");
            }
            *memberList = file_.value(path, "Members").value_or("");
        }
        addEntry(path, *kind, n);
    }

    // Checks where an object sits, now that every declared object is known:
    // a computer's workgroup is made up when the file does not describe it;
    // a local account needs its computer; a domain account is not written in
    // the short computer form.
    void checkContainer(std::uint32_t at) {
        const auto& e = data_->entries[at];
        const auto names = *splitWinNtPath(e.path);
        if (e.kind == Kind::Computer) {
            // (Only domains and workgroups have paths of one name, so a
            // container that exists is one of them.)
            if (data_->byPath.count(foldKey(e.parent)) == 0) {
                std::string parent = e.parent;  // copied: adding an entry may move `e`
                addEntry(std::move(parent), Kind::Workgroup, 1);
            }
            return;
        }
        if (e.kind != Kind::User && e.kind != Kind::Group) return;
        if (names.size() == 3) {
            auto it = data_->byPath.find(foldKey(e.parent));
            if (it == data_->byPath.end() || data_->entries[it->second].kind != Kind::Computer) {
                fail("the " + std::string(className(e.kind)) + " '" + e.path + "' belongs to no Computer '" +
                     e.parent + "'");
            }
            return;
        }
        auto named = data_->byName.find(foldKey(names[0]));
        if (named != data_->byName.end() && data_->entries[named->second].kind == Kind::Computer) {
            fail("the " + std::string(className(e.kind)) + " '" + e.path + "' is local to a computer: write it as '" +
                 data_->entries[named->second].path + "/" + std::string(names[1]) + "'");
        }
    }

    void addMembers(std::uint32_t at, std::string_view list) {
        std::vector<std::string> members;
        std::unordered_set<std::string, NoCaseHash, NoCaseEqual> keys;
        std::size_t pos = 0;
        while (pos <= list.size()) {
            std::size_t comma = list.find(',', pos);
            if (comma == std::string_view::npos) comma = list.size();
            const std::string_view item = trim(list.substr(pos, comma - pos));
            pos = comma + 1;
            if (item.empty()) continue;
            bool wellFormed = false;
            const auto target = data_->resolve(item, &wellFormed);
            if (!wellFormed) {
                fail("the Group '" + data_->entries[at].path + "' lists the member '" + std::string(item) +
                     "', which is not a WinNT path");
            }
            std::string full = target ? data_->entries[*target].path : std::string(item);
            if (keys.insert(foldKey(full)).second) members.push_back(std::move(full));
        }
        data_->entries[at].members = std::move(members);
        data_->entries[at].memberKeys = std::move(keys);
    }

    const IniFile& file_;
    std::string origin_;
    FileDirectory::Data* data_ = nullptr;
};

}  // namespace

FileDirectory::FileDirectory(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

FileDirectory::~FileDirectory() = default;

std::unique_ptr<FileDirectory> FileDirectory::load(const std::string& path) {
    std::optional<IniFile> file = IniFile::load(path);
    if (!file) throw directory_errors::fileUnreadable(path);
    return std::unique_ptr<FileDirectory>(new FileDirectory(Builder(*file, path).build()));
}

std::unique_ptr<FileDirectory> FileDirectory::parse(std::string_view bytes, std::string_view origin) {
    const IniFile file = IniFile::parse(bytes);
    return std::unique_ptr<FileDirectory>(new FileDirectory(Builder(file, origin).build()));
}

std::unique_ptr<DirectoryObject> FileDirectory::bind(std::string_view path) const {
    bool wellFormed = false;
    const auto at = data_->resolve(path, &wellFormed);
    if (!wellFormed) throw directory_errors::badPathname();
    if (!at) throw directory_errors::pathNotFound();
    return std::make_unique<FileObject>(data_, *at);
}

const char* FileDirectory::classOf(std::string_view path) const {
    const auto at = data_->resolve(path, nullptr);
    return at ? kClassNames[static_cast<int>(data_->entries[*at].kind)].data() : nullptr;
}

std::size_t FileDirectory::objectCount() const { return data_->entries.size(); }

}  // namespace qv
