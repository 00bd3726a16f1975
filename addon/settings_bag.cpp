/*
 * Looks a key up in the class's shared defaults and uses its position, less one, as the index into
 * the bag's own vector of assigned values.
 */
#include "addon/settings_bag.h"

#include "platform/automation/platform_errors.h"

namespace qv {

SettingsBag::SettingsBag(std::shared_ptr<const SettingsDefaults> defaults) : defaults_(std::move(defaults)) {}

const Variant& SettingsBag::value(std::string_view key) const {
    const Variant* found = find(key);
    if (!found) throw errors::missingKey(key);
    return *found;
}

const Variant* SettingsBag::find(std::string_view key) const {
    const size_t position = defaults_->positionOf(key);
    return position == 0 ? nullptr : &current(position - 1);
}

void SettingsBag::replace(std::string_view key, Variant value) {
    const size_t position = defaults_->positionOf(key);
    if (position == 0) throw errors::missingKey(key);
    // Sized for all keys at once, so the index below is in range; slots still without a value go
    // on reading as defaults.
    if (assigned_.empty()) assigned_.resize(defaults_->count());
    assigned_[position - 1] = std::move(value);
}

size_t SettingsBag::checked(size_t position) const {
    if (position < 1 || position > defaults_->count()) throw errors::badIndex();
    return position - 1;
}

}  // namespace qv
