#pragma once

#include <string>
#include <string_view>

#include "platform/automation/late_bound.h"
#include "addon/settings_bag.h"
#include "platform/automation/variant.h"

namespace qv {

// What the three renderers share: the page's Response and Server, the tree
// they draw, and the settings bag with its assignment rules. Subclasses add
// their defaults in their constructor, their own assignment rules through
// applyRules(), and their member tables.
class Renderer : public Object {
public:
    // The page objects, plain references of any class: the renderer only
    // calls Response.Write and Server.HTMLEncode on them by name.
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
    // `errorPrefix` starts the source of the "invalid Property" error.
    explicit Renderer(std::string_view errorPrefix) : errorPrefix_(errorPrefix) {}

    // The renderer's own rules for an assignment under `upperKey` (other
    // than NAME and INDEX): may change the value to store or other settings.
    virtual void applyRules(const std::string& upperKey, Variant& value) {}

    // Response.Write with one text; raises 91 without a Response.
    void write(std::string text) const;
    // Writes `text` and gives it back, so one buffer serves many writes.
    void writeKeeping(std::string& text) const;
    // Server.HTMLEncode of one text; raises 91 without a Server.
    std::string htmlEncode(std::string text) const { return htmlEncodeValue(std::move(text)).toText(); }
    // The same, as the variant that the Server returned (saves a copy).
    Variant htmlEncodeValue(std::string text) const;
    // Item `position` of a collection, through its default member.
    Variant itemAt(const Ref<Object>& collection, int16_t position) const;
    // The tree as held, without touching its m_Response (drawing does not
    // hand the tree a Response; only the Tree property does).
    const Ref<Object>& treeObject() const { return tree_; }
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
