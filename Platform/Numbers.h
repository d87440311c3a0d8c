#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Locale-independent number formatting and parsing with the results of C-locale printf
// and scanf, whatever locale the process runs in. NaN and the infinities are spelled as
// xsd:double spells them: "NaN", "INF", "-INF".

// printf "%ld" / "%lu".
std::string formatInteger(int64_t value);
std::string formatUnsigned(uint64_t value);

// printf with one floating conversion: 'f', 'F', 'e', 'E', 'g' or 'G', at the given precision
// (printf's default is 6), for example formatDouble(1.5, 'E') gives "1.500000E+00".
std::string formatDouble(double value, char conversion, int precision = 6);

// scanf "%ld": skips leading white space, reads an optional sign and decimal digits.
// Saturates at the 64-bit limits. Returns false when no digit was read. `consumed`
// receives the number of bytes read, white space included.
bool parseInteger(std::string_view text, int64_t& value, size_t* consumed = nullptr);

// scanf "%lf": skips leading white space and reads the longest prefix that strtod reads
// in the C locale (decimal, hexadecimal, "inf", "nan"). Returns false when nothing was read.
bool parseDouble(std::string_view text, double& value, size_t* consumed = nullptr);

// The double truncated towards zero; NaN gives 0 and values out of range saturate.
int64_t doubleToInt64(double value);
