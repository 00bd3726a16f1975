#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/model/acl.h"
#include "core/registry/access_checks.h"
#include "core/registry/trees.h"
#include "platform/automation/variant.h"

namespace qv {

class IniFile;

// The registry of a site's trees: reads the configuration file
// (quorvel.ini) into configured trees with the registry's own domain and
// administrators, writes it back, and answers the access questions against
// the directory.
class TreeDb final : public Object {
public:
    TreeDb();

    // Keeps the context's Request, Response and Server, read in that order.
    void onStartPage(Variant& myScriptingContext);
    void onEndPage();
    // Drops the page objects (set by OnStartPage from any context).
    void breakCycles() override { onEndPage(); }
    // Reads the configuration file (quorvel.ini beside the running page when
    // the path is blank) and appends one configured tree per section.
    // Raises 1104 when the file lists no section; any other failing step
    // ends it with that step's error, keeping what was added.
    void openDb(std::string& strConfigFilePath);
    // Rewrites the file that OpenDb chose, replacing it atomically; raises
    // 1202 on any failure (the previous file then stays whole).
    void saveDb(std::string& strConfigFilePath);
    bool checkAdminAccess(std::string& strUserName);
    // Raises 91 for a missing tree before anything else.
    bool checkTreeAccess(Variant& oTree, std::string& strUserName);
    std::string getAdsPath(const std::string& strDefaultPrefixADSPath, const std::string& strTrustee);

    Ref<Trees> trees() const { return trees_; }
    Ref<ACL> acl() const { return acl_; }
    const std::string& domain() const { return domain_; }
    const std::string& configFile() const { return configFile_; }

    const ClassInfo& classInfo() const override;

private:
    std::string chooseConfigFile(const std::string& given) const;
    void loadTree(const IniFile& ini, const std::string& name);
    // Appends the entries of an access list value ("a,b,") to `list`.
    void appendAccessList(const std::string& value, ACL& list) const;
    std::string configText() const;
    // The directory for this page's checks: the configured one, or the
    // request view it opens (kept until OnEndPage, so the checks of one page
    // ask a directory server once per name). Null when none is configured.
    std::shared_ptr<const Directory> directory();
    // What this page's checks learnt of the directory's groups, kept until
    // OnEndPage and dropped earlier when the directory in use changes.
    access::Memberships& memberships();

    Ref<Trees> trees_;
    Ref<ACL> acl_;
    std::string domain_;
    std::string configFile_;
    Ref<Object> request_, response_, server_;
    std::shared_ptr<const Directory> directory_, requestDirectory_;
    std::optional<access::Memberships> memberships_;
};

}  // namespace qv
