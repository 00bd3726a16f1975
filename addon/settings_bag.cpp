#include "addon/settings_bag.h"

namespace qv {

void SettingsBag::addDefault(std::string key, Variant value) { entries_.add(std::move(key), std::move(value)); }

void SettingsBag::replace(const std::string& key, Variant value) {
    entries_.remove(key);
    entries_.add(key, std::move(value));
}

}  // namespace qv
