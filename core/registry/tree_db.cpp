/*
 * Builds a site's registry from its configuration file, writes it back as text, and checks users
 * against the access lists it holds. Page objects come first: onStartPage supplies the request
 * that locates a blank path, the server that maps paths and the response given to each tree.
 * openDb then splits the file into sections, one feeding domain_ and acl_, the others becoming
 * trees, and records configFile_, which saveDb writes to. Access checks share one set of
 * memberships over the page's directory, and onEndPage discards it.
 */
#include "core/registry/tree_db.h"
#include "platform/automation/class_info.h"

#include <cerrno>

#include "core/registry/config_file_cache.h"
#include "core/registry/helper.h"
#include "core/core_errors.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/platform_errors.h"
#include "platform/ini/ini_file.h"
#include "platform/services.h"
#include "platform/store_generations.h"

namespace qv {
namespace {

constexpr const char* kGlobalSection = "_Global";
constexpr int32_t kAccessMask = static_cast<int32_t>(0x80000000u);
constexpr int32_t kAceType = 1;

// The key's value, or `fallback` when the key is missing or empty.
std::string iniString(const IniFile& ini, const std::string& section, const char* key, const char* fallback) {
    std::optional<std::string> v = ini.value(section, key);
    return v && !v->empty() ? *v : std::string(fallback);
}

// A number of seconds of the tree's section, else of [_Global]
// (TreeCacheSeconds, TreeStaleSeconds): a whole number; -1 (the cache's
// default) when neither holds one.
int32_t seconds(const IniFile& ini, const std::string& section, const char* key) {
    // Only a blank value in the tree's section moves on to [_Global]; a malformed one, such as
    // "1.5", ends the search with -1.
    for (const std::string& where : {section, std::string(kGlobalSection)}) {
        const std::string value = iniString(ini, where, key, "");
        const std::string v(helper::TrimSpaces(value));
        if (v.empty()) continue;
        // At most nine digits, so the largest value, 999999999, fits int32_t and stol cannot
        // overflow. Ten digits give -1, even "0000000060".
        if (v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return -1;
        return static_cast<int32_t>(std::stol(v));
    }
    return -1;
}

}  // namespace

TreeDb::TreeDb() : trees_(make<Trees>()), acl_(make<ACL>()) {}

void TreeDb::onStartPage(Variant& myScriptingContext) {
    Ref<Object> context = late_bound::object(myScriptingContext);
    request_ = late_bound::read(context, "Request").toObject();
    response_ = late_bound::read(context, "Response").toObject();
    server_ = late_bound::read(context, "Server").toObject();
}

void TreeDb::onEndPage() {
    memberships_.reset();
    // With the request view gone, the next check asks currentDirectory() afresh. The trees, acl_
    // and configFile_ outlast the page.
    requestDirectory_ = nullptr;
    request_ = nullptr;
    response_ = nullptr;
    server_ = nullptr;
}

std::string TreeDb::chooseConfigFile(const std::string& given) const {
    if (!helper::TrimSpaces(given).empty()) return given;
    std::string page = late_bound::invokeMethod(request_, "ServerVariables", Variant("PATH_TRANSLATED")).toText();
    // Folders end at "\" or "/", whichever comes last.
    size_t cut = page.find_last_of("\\/");
    // cut + 1 keeps the separator: "/srv/app/page" has cut 8, giving "/srv/app/" and then
    // "/srv/app/quorvel.ini". A page path without a separator gives the bare file name.
    std::string folder = cut == std::string::npos ? std::string() : page.substr(0, cut + 1);
    return folder + "quorvel.ini";
}

void TreeDb::appendAccessList(const std::string& value, ACL& list) const {
    // Entries end at a comma or at the end of the value; an entry of
    // nothing but spaces is dropped.
    size_t start = 0;
    // "a,b," yields "a", "b" and, with start equal to the size 4, an empty entry that is dropped;
    // start then becomes 5 and the loop ends. Kept entries retain their surrounding spaces.
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        std::string entry = value.substr(start, end - start);
        if (!helper::TrimSpaces(entry).empty()) list.add(entry, domain_, kAccessMask, kAceType);
        start = end + 1;
    }
}

void TreeDb::loadTree(const IniFile& ini, const std::string& name) {
    // The tree is filed before its settings are read, so a later failure, such as one from
    // MapPath, leaves it in trees_ partly configured. A name already taken raises here.
    Ref<Tree> tree = trees_->add(name);
    tree->setName(name);
    tree->setTreeType(iniString(ini, name, "TreeType", "TREE"));
    tree->setDomain(iniString(ini, name, "Domain", ""));
    tree->setDataSource(iniString(ini, name, "DataSource", "QVE"));
    tree->setFilePathName(iniString(ini, name, "FilePathName", ""));
    // The configured path serves as the physical one unless it starts with "/", when MapPath
    // supplies it. filePathName keeps the configured text, which configText writes back.
    tree->setPhysicalPath(tree->filePathName());
    if (!tree->filePathName().empty() && tree->filePathName()[0] == '/')
        tree->setPhysicalPath(late_bound::invokeMethod(server_, "MapPath", Variant(tree->filePathName())).toText());
    tree->setTextSeparator(iniString(ini, name, "TextSeparator", ""));
    tree->setDescription(iniString(ini, name, "Description", ""));
    tree->setConnectString(iniString(ini, name, "ConnectString", ""));
    tree->setSqlAddString(iniString(ini, name, "SQLAddString", ""));
    tree->setSqlCleanString(iniString(ini, name, "SQLCleanString", ""));
    tree->setSqlSelectString(iniString(ini, name, "SQLSelectString", ""));
    appendAccessList(iniString(ini, name, "ACL", ""), *tree->acl());
    tree->setCacheSeconds(seconds(ini, name, "TreeCacheSeconds"));
    tree->setStaleSeconds(seconds(ini, name, "TreeStaleSeconds"));
    tree->setMResponse(response_);
}

void TreeDb::openDb(std::string& strConfigFilePath) {
    // Recorded before the load because saveDb writes to this path and ignores its own argument.
    configFile_ = chooseConfigFile(strConfigFilePath);
    std::optional<IniFile> ini = ConfigFileCache::instance().load(configFile_);
    std::vector<std::string> sections = ini ? ini->sectionNames() : std::vector<std::string>();
    if (sections.empty()) throw core_errors::kConfigLoad.raised(configFile_, "");
    // The section list is read as names each followed by "+", so a name
    // holding "+" stands for several names, as the list has always read.
    std::string list;
    for (const std::string& s : sections) list += s + "+";
    size_t start = 0;
    // Each name ends at a "+", so no tail is left over. A section "a+b" makes the list "a+b+": the
    // first "+" at 1 gives "a", start becomes 2, and the next pass gives "b".
    for (size_t plus = list.find('+'); plus != std::string::npos; plus = list.find('+', start)) {
        std::string name = list.substr(start, plus - start);
        start = plus + 1;
        if (name == kGlobalSection) {
            // domain_ is set before the list is read because appendAccessList passes it with each
            // entry; in the other order the administrators would get the previous domain.
            domain_ = iniString(*ini, name, "Domain", "");
            appendAccessList(iniString(*ini, name, "ACL", ""), *acl_);
        } else {
            loadTree(*ini, name);
        }
    }
}

std::string TreeDb::configText() const {
    // Every trustee is followed by a comma, the last one too; appendAccessList drops the empty
    // piece this leaves when the file is read again.
    auto trustees = [](const ACL& list) {
        std::string out;
        for (const Ref<ACE>& e : list.entries()) out += e->trustee() + ",";
        return out;
    };
    std::string text = "[_Global]\r\nDomain=" + domain_ + "\r\nACL=" + trustees(*acl_) + "\r\n\r\n";
    for (int32_t i = 1; i <= trees_->count(); ++i) {
        const Tree& t = *trees_->at(static_cast<size_t>(i));
        text += "\r\n[" + t.name() + "]\r\n";
        text += "Description=" + t.description() + "\r\n";
        text += "TreeType=" + t.treeType() + "\r\n";
        text += "DataSource=" + t.dataSource() + "\r\n";
        text += "FilePathName=" + t.filePathName() + "\r\n";
        text += "TextSeparator=" + t.textSeparator() + "\r\n";
        text += "ConnectString=" + t.connectString() + "\r\n";
        text += "SQLSelectString=" + t.sqlSelectString() + "\r\n";
        text += "SQLAddString=" + t.sqlAddString() + "\r\n";
        text += "SQLCleanString=" + t.sqlCleanString() + "\r\n";
        text += "Domain=" + t.domain() + "\r\n";
        text += "ACL=" + trustees(*t.acl()) + "\r\n";
    }
    return text;
}

void TreeDb::saveDb(std::string& /*strConfigFilePath*/) {
    // The file is always the one OpenDb chose.
    try {
        // Thrown inside the try so that saving before any openDb raises the same save error as a
        // failed write.
        if (configFile_.empty()) throw files::fileError(ENOENT, configFile_);
        // The whole text is built before the file is touched. The generations are bumped only
        // after the write succeeds; bumped earlier, a worker could read the old file again and
        // take it as current.
        currentFileSystem()->writeReplacing(configFile_, configText());
        // The trees' settings may have changed: every worker reads them again.
        storeGenerations().bumpAll();
    } catch (const Error& e) {
        throw core_errors::kConfigSave.raised({}, e.description());
    }
}

std::shared_ptr<const Directory> TreeDb::directory() {
    if (requestDirectory_) return requestDirectory_;
    directory_ = currentDirectory();
    if (!directory_) return nullptr;
    requestDirectory_ = directory_->openRequest();
    // When no request view is opened, requestDirectory_ stays null and each call asks
    // currentDirectory() again, so the directory can change within a page.
    return requestDirectory_ ? requestDirectory_ : directory_;
}

access::Memberships& TreeDb::memberships() {
    // A null directory equals the null held by earlier memberships, so that set is kept as well.
    std::shared_ptr<const Directory> current = directory();
    // The memberships keep their directory alive, so the same address is
    // the same directory.
    if (!memberships_ || memberships_->directory() != current.get()) memberships_.emplace(std::move(current));
    return *memberships_;
}

bool TreeDb::checkAdminAccess(std::string& strUserName) {
    // An empty acl_ grants at once and leaves strUserName alone. Otherwise "CORP\ann" comes back
    // to the caller as "CORP/ann".
    return access::CheckAccess(memberships(), *acl_, domain_, strUserName);
}

bool TreeDb::checkTreeAccess(Variant& oTree, std::string& strUserName) {
    Ref<Object> object = oTree.toObject();
    // Both argument errors are raised before memberships() is called, so a bad argument never
    // opens a directory view.
    if (!object) throw errors::objectNotSet();
    Ref<Tree> tree = refCast<Tree>(object);
    if (!tree) throw errors::typeMismatch();
    // The tree's own domain completes bare names here, not domain_, while the memberships are
    // shared with the other checks of the page.
    return access::CheckAccess(memberships(), *tree->acl(), tree->domain(), strUserName);
}

std::string TreeDb::getAdsPath(const std::string& strDefaultPrefixADSPath, const std::string& strTrustee) {
    // The temporary shared_ptr lives until the end of this statement, which keeps the raw pointer
    // valid during the call.
    return access::GetAdsPath(directory().get(), strDefaultPrefixADSPath, strTrustee);
}

const ClassInfo& TreeDb::classInfo() const {
    // Built on the first call and shared by all instances.
    static const ClassInfo info =
        ClassBuilder<TreeDb>("TreeDb", "Quorvel.TreeDb")
            .method<&TreeDb::onStartPage>("OnStartPage", {byRef("myScriptingContext")})
            .method<&TreeDb::onEndPage>("OnEndPage")
            .method<&TreeDb::openDb>("OpenDb", {optionalByRef("strConfigFilePath")})
            .method<&TreeDb::saveDb>("SaveDb", {optionalByRef("strConfigFilePath")})
            .method<&TreeDb::checkAdminAccess>("CheckAdminAccess", {byRef("strUserName")})
            .method<&TreeDb::checkTreeAccess>("CheckTreeAccess", {byRef("oTree"), byRef("strUserName")})
            .method<&TreeDb::getAdsPath>("GetAdsPath", {byVal("strDefaultPrefixADSPath"), byVal("strTrustee")})
            .get<&TreeDb::trees>("Trees")
            .get<&TreeDb::acl>("ACL")
            .get<&TreeDb::domain>("Domain")
            .defaultMember("Trees")
            .build();
    return info;
}

}  // namespace qv
