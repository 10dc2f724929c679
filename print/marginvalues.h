#pragma once
// The number rules of the margins form: the signed-integer key filter of its fields, the limits
// a field is corrected to when it is left, and the correction fields' ratio (1000 + value).
#include <optional>
#include <string>

// The typed character if it may go into a field holding text (wholeSelected: the whole text is
// selected, so the character replaces it); nullopt rejects it. Backspace is '\b'.
std::optional<char> FilterSignedIntegerKey(char key, const std::string& text, bool wholeSelected);

// The field's text as a whole number; 0 when it is not one.
int MarginFieldValue(const std::string& text);
// The text a field is corrected to on leaving it (limit: 100 for margins, 50 for corrections);
// the text itself when it is inside the limits or not a number.
std::string ClampedMarginText(const std::string& text, int limit);
// The up-down position shown for a ratio: value - 1000 from 950 to 1050, else 0.
int RatioPosition(int ratio);
