// Delimited text (CSV, TSV, semicolon files, pasted cells) read into one sheet: leading
// "#" comment lines kept apart, the delimiter chosen from the first lines, quoted fields,
// at most 20,000 records of 400 cells kept and the rest counted.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "measured/table_types.h"

namespace tsy::measured {

// The delimiter of the sample lines: for tab, comma and semicolon in that order, n = the
// most fields in one line's first record and r = the lines with exactly n fields; the
// highest n x r (n > 1) wins, ties go to the earlier candidate, tab when none splits.
char chooseDelimiter(std::span<const std::string_view> sampleLines);

// The sheet of a decoded text (a leading byte-order mark is dropped). Its rows may be empty;
// the caller decides what an empty sheet means.
Sheet readDelimitedText(std::string_view text, std::string sheetName);

}  // namespace tsy::measured
