#include "addon/settings_bag.h"

namespace qv {

void SettingsBag::addDefault(std::string key, Variant value) { entries_.add(std::move(key), std::move(value)); }

void SettingsBag::replace(std::string_view key, Variant value) { entries_.get(key) = std::move(value); }

}  // namespace qv
