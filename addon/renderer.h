#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "addon/page_writer.h"
#include "addon/settings_bag.h"
#include "addon/tree_sources.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/tree_reader.h"
#include "platform/automation/variant.h"
#include "platform/page/response.h"
#include "platform/page/server.h"

namespace qv {

// What the three renderers share: the page's Response and Server, the tree
// they draw, and the settings bag with its assignment rules. Subclasses add
// their defaults in their constructor, their own assignment rules through
// applyRules(), and their member tables.
class Renderer : public Object {
public:
    // The page objects, plain references of any class: the renderer writes
    // through Response.Write and encodes through Server.HTMLEncode, typed for
    // the platform's own classes and by name for any other.
    Ref<Object> response() const { return response_; }
    void setResponse(const Ref<Object>& oResponse) { response_ = oResponse; }
    Ref<Object> server() const { return server_; }
    void setServer(const Ref<Object>& oServer) { server_ = oServer; }

    // Both give the tree this renderer's current Response (through the
    // tree's m_Response, by name), so that a tree the page loads through the
    // renderer writes into the same page. Raise 91 for an empty tree.
    Ref<Object> tree();
    void setTree(const Ref<Object>& oTree);

    // The setting under `sKey` (any case), exactly as stored; raises the
    // collection's missing-key error.
    Variant property(std::string& sKey) const;
    // Assigns a setting. NAME and INDEX take their first assignment only;
    // later ones are ignored without error. A key the bag lacks raises the
    // renderer's "invalid Property" error and changes nothing.
    void setProperty(std::string& sKey, Variant& value);

    const SettingsBag& settings() const { return settings_; }

    // Drops the tree, the page objects and settings holding objects.
    void breakCycles() override {
        response_ = nullptr;
        server_ = nullptr;
        tree_ = nullptr;
        settings_.dropObjects();
    }

protected:
    // `errorPrefix` starts the source of the "invalid Property" error;
    // `defaults`: the class's default settings.
    Renderer(std::string_view errorPrefix, std::shared_ptr<const SettingsDefaults> defaults)
        : settings_(std::move(defaults)), errorPrefix_(errorPrefix) {}

    // The renderer's own rules for an assignment under `upperKey` (other
    // than NAME and INDEX): may change the value to store or other settings.
    virtual void applyRules(const std::string& upperKey, Variant& value) {}

    // Response.Write with one text; raises 91 without a Response.
    void write(std::string text) const;
    // Runs `body(out, source)` for one drawing call (a PageWriter and a tree
    // source, see page_writer.h and tree_sources.h). Typed when the page's
    // Response is the platform's, its Server the platform's or empty, the
    // tree implements the read interface and no setting holds an object:
    // then nothing that the call reaches calls out of the add-on, so nothing
    // can change the tree while it is read. Otherwise the Response, the
    // Server and the tree are all called by member name. The tree and the
    // page objects are held for the call.
    template <class Body>
    void draw(Body&& body) const {
        const Ref<Object> tree = tree_, response = response_, server = server_;
        auto* output = dynamic_cast<Response*>(response.get());
        auto* reader = dynamic_cast<TreeReader*>(tree.get());
        if (output && reader && (!server || dynamic_cast<Server*>(server.get())) && !settings_.holdsObject()) {
            PageWriter out(*output);
            TypedTreeSource source(*reader, server != nullptr);
            body(out, source);
        } else {
            PageWriter out(response, calls_);
            NamedTreeSource source(tree, server, calls_);
            body(out, source);
        }
    }
    // The output cache's key for what `method` draws now from a tree with
    // `stamp`: the class, the method, the stamp and every setting with its
    // type. Empty (nothing may be cached) for stamp 0 or with the cache off.
    // REQUIRES: no setting holds an object (the typed path of draw()).
    std::string outputCacheKey(std::string_view method, uint64_t stamp) const;
    // A setting's text form.
    std::string setting(std::string_view key) const { return settings_.text(key); }

    SettingsBag settings_;

private:
    void giveTreeOurResponse() const;

    mutable late_bound::ArgumentList calls_;
    std::string_view errorPrefix_;
    Ref<Object> response_, server_, tree_;
    bool nameSet_ = false, indexSet_ = false;
};

}  // namespace qv
