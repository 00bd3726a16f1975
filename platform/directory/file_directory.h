#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/directory/directory.h"
#include "platform/export.h"

namespace qv {

// A directory read from a directory file: an INI file with one section per
// object, named by the object's full path, with the keys
//   Class    Domain, Workgroup, Computer, User or Group (any case), required;
//   Members  groups only: the full paths of the direct members, separated by
//            commas (blanks around each path are ignored, empty entries
//            skipped); a member may be written in the short computer form
//            ("WinNT://WEB01/jdoe") and is then spelled out in full.
// Example:
//   [WinNT://CORP]
//   Class=Domain
//   [WinNT://CORP/jdoe]
//   Class=User
//   [WinNT://CORP/Writers]
//   Class=Group
//   Members=WinNT://CORP/jdoe
//   [WinNT://WORK/WEB01]
//   Class=Computer
//
// Path shapes by class: a domain or workgroup is "WinNT://" + name; a
// computer "WinNT://" + workgroup or domain + "/" + name; a user or group
// either "WinNT://" + domain + "/" + name or, local to a computer, the
// computer's path + "/" + name (that computer must be in the file). The
// workgroup of a computer that the file does not describe is made up as a
// Workgroup object, so that the computer's parent binds. Domain, workgroup
// and computer names share one name space (as NetBIOS names do): two of them
// with the same name are an error, which keeps the short form
// "WinNT://" + name unambiguous.
//
// The file is parsed once, in time linear in its size; the directory never
// reads it again. Lookups are hash probes. The directory is immutable, so the
// objects it binds share its data and may outlive it.
class QV_API FileDirectory final : public Directory {
public:
    // Loads the directory file at `path`. Raises fileUnreadable (0x80070002)
    // when the file cannot be read and fileInvalid (0x8000500F), naming the
    // first problem found, when its content breaks the rules above or holds
    // no object at all. The caller owns the result.
    static std::unique_ptr<FileDirectory> load(const std::string& path);

    // Builds a directory from the text of a directory file; `origin` names
    // the text in error descriptions. Raises fileInvalid as load does.
    static std::unique_ptr<FileDirectory> parse(std::string_view bytes, std::string_view origin);

    ~FileDirectory() override;

    // See Directory::bind.
    std::unique_ptr<DirectoryObject> bind(std::string_view path) const override;
    const char* classOf(std::string_view path) const override;

    // The number of objects, made-up workgroups included.
    std::size_t objectCount() const;

    struct Data;

private:
    explicit FileDirectory(std::shared_ptr<const Data> data);
    std::shared_ptr<const Data> data_;
};

}  // namespace qv
