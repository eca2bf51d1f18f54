#include "wirrow/utils/truncate_dates.hpp"

#include <cmath>

namespace wirrow {

void truncate_dates_to_seconds(plist::Value& value) {
    if (auto* array = value.get_if<plist::Array>()) {
        for (auto& element : *array) truncate_dates_to_seconds(element);
    } else if (auto* dictionary = value.get_if<plist::Dictionary>()) {
        for (auto& [key, entry] : dictionary->entries()) truncate_dates_to_seconds(entry);
    } else if (auto* date = value.get_if<plist::Date>()) {
        // floor, not truncation toward zero: the calendar text of a date before 2001 keeps its
        // seconds field too, so cutting the text's fraction and flooring the seconds agree.
        date->seconds_since_2001 = std::floor(date->seconds_since_2001);
    }
}

}  // namespace wirrow
