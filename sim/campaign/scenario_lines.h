// The lines of a scenario's focus vessel a campaign reads and changes: found by their first word,
// read as numbers.
#pragma once

#include <string>
#include <vector>

#include "sim/scenario/scenario.h"

namespace sim::campaign {

// The words of a line, split at white space.
std::vector<std::string> words_of(const std::string& line);

// Whether a word is b, in any case.
bool same_word(const std::string& a, const char* b);

// Word i of a line as a finite number. Throws InputError naming the file and line.
double number_at(const std::vector<std::string>& w, size_t i, const std::string& file, int line);

// The block of the focus vessel (the first vessel without a focus line). Throws InputError.
const VesselBlock& focus_block(const ScenarioData& data, const std::string& file);

// The block's line with this key, or null.
const ScenarioLine* block_line(const VesselBlock& b, const char* key);

// Word i of the block's STATUS line (empty without it).
std::string status_word(const VesselBlock& b, size_t i);

}  // namespace sim::campaign
