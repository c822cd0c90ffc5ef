/*
 * Turns text into numbers and bit masks, and ends the run with the text that failed when a reader
 * reports an error. Both number readers leave their tail in one shared place, so a caller must use
 * number_rest() before the next number is read.
 */
#include "regs/parse.h"

#include "fatal/fatal.h"
#include "grammar/grammar.h"

namespace {

Str255 g_rest;  // after ':' of the last number read

}  // namespace

const Str255& number_rest() { return g_rest; }

[[noreturn]] void number_error(const std::string& failed) { errorexit(Msg::HexNumberError, {failed}); }

int32_t str_to_number(std::string_view text) {
    NumberRead r = read_number(text);
    if (!r.ok) number_error(r.failed);
    g_rest = r.rest;
    return r.value;
}

int32_t gethex(std::string_view text) {
    NumberRead r = read_hex(text);
    if (!r.ok) number_error(r.failed);
    g_rest = r.rest;
    return r.value;
}

void bad_bit_number(std::string_view line) { errorexit(Msg::BitNumberError, {line}); }

std::string hex_pattern_bits(const std::string& digits) {
    std::string bits, failed;
    if (!hex_pattern_bits(digits, bits, failed)) number_error(failed);
    return bits;
}

void interpretBitStr(std::string& mask, int32_t& andmask, int32_t& ormask, uint8_t& access_width) {
    MaskRead m = read_mask(mask);
    if (!m.ok) number_error(m.failed);
    andmask = m.andmask;
    ormask = m.ormask;
    access_width = m.width;
    // The caller's string is replaced by the digits the reader returned.
    mask = std::move(m.digits);
}
