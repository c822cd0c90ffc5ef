#include "display/expression/expression.h"

#include <climits>
#include <string_view>

#include "text/strops.h"
#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "regs/parse.h"

namespace {

const char hex_mark = '$';

// Error codes beyond those of a bad number (its position), 2 and 3.
enum : int16_t {
    kBadOperator = 2,
    kLongOperator = 3,
    kNoClose = 4,
    kTwoOperands = 5,
    kNoOperand = 6,
    kOverflow = 7,
    kDivZero = 8,
};



bool num_char(char c) {
    return c == '$' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool var_char(char c) { return c == 'X' || c == 'Y' || c == 'Z' || c == 'x' || c == 'y' || c == 'z'; }

int lPriority(char op) {
    switch (op) {
        case '+': case '-': return 3;
        case '*': case '/': case '\\': return 2;
        case '>': case '<': return 1;
        case '(': case '=': return 9;
        default: return 0;
    }
}

int rPriority(char op) {
    switch (op) {
        case '+': case '-': return 3;
        case '*': case '/': case '\\': return 2;
        case '>': case '<': return 1;
        case ')': return 9;
        default: return 0;
    }
}

// Position of the first character that makes the number token invalid.
int16_t bad_position(std::string_view t) {
    std::size_t i = t[0] == '$' ? 1 : 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        bool ok = t[0] == '$' ? num_char(c) && c != '$' : (c >= '0' && c <= '9');
        if (!ok) return static_cast<int16_t>(i + 1);
    }
    return static_cast<int16_t>(t.size() < 1 ? 1 : t.size());
}

// The expression is read from x[at] on; the reading never looks back, so
// the caller cuts what has been read once it ends.
struct Calc {
    std::string_view x;
    std::size_t at;  // the next character to read
    int32_t x_value;  // what the variable X stands for
    int16_t err = 0;
    char next = '=';

    void skip_blanks() {
        while (at < x.size() && x[at] == ' ') ++at;
    }

    template <class InRun>
    std::string_view take_run(InRun in_run) {
        const std::size_t start = at;
        while (at < x.size() && in_run(x[at])) ++at;
        return std::string_view(x).substr(start, at - start);
    }

    int32_t read_operand() {
        skip_blanks();
        const std::string_view t = take_run(num_char);
        if (!t.empty()) {
            // parse_pascal_number and bad_position take either case of a hex digit
            int32_t v = 0;
            if (!parse_pascal_number(t, v)) err = bad_position(t);
            return v;
        }
        if (at < x.size() && var_char(x[at])) {
            const char c = static_cast<char>(x[at++] & ~0x20);
            return c == 'X' ? x_value : 0;  // Y and Z are never set
        }
        err = kNoOperand;
        return 0;
    }

    void read_operator() {
        skip_blanks();
        const std::string_view t =
            take_run([](char c) { return c != ' ' && c != '(' && c != ')' && !num_char(c) && !var_char(c); });
        if (t.empty()) {
            if (at < x.size() && (x[at] == '(' || x[at] == ')')) next = x[at++];
            else err = at >= x.size() ? kNoClose : kTwoOperands;
            return;
        }
        if (t.size() > 1) err = kLongOperator;
        else if (lPriority(t[0]) == 0) err = kBadOperator;  // the run holds no parenthesis
        next = t[0];  // a letter here is an error already
    }

    int32_t checked(int64_t v) {
        if (v < INT32_MIN || v > INT32_MAX) {
            err = kOverflow;
            return 0;
        }
        return static_cast<int32_t>(v);
    }

    int32_t apply_operator(char op, int32_t a, int32_t b) {
        switch (op) {
            case '+': return checked(static_cast<int64_t>(a) + b);
            case '-': return checked(static_cast<int64_t>(a) - b);
            case '*': return checked(static_cast<int64_t>(a) * b);
            case '/':
                if (b == 0) err = kDivZero;
                return b == 0 ? 0 : checked(static_cast<int64_t>(a) / b);
            case '\\':
                if (b == 0) err = kDivZero;
                return b == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(a) % b);
            case '>': return static_cast<int32_t>(static_cast<uint32_t>(a) >> (b & 31));
            case '<': return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
            default: return b;
        }
    }

    int32_t calcnext(int32_t a, char op) {
        if (err) return 0;
        int32_t b = op == '=' ? 0 : read_operand();
        if (err) return 0;
        read_operator();
        if (err) return 0;
        while (rPriority(next) < lPriority(op)) {
            b = calcnext(b, next);
            if (err) return 0;
        }
        return apply_operator(op, a, b);
    }
};

}  // namespace

// A value as a meaning text shows it.
std::string value_text(int32_t v, NumberBase number_base) {
    if (number_base == decimal) return std::to_string(v);
    if (number_base == hex) {
        // the digits that are not leading zeros, at least two
        const uint32_t u = static_cast<uint32_t>(v);
        uint8_t digits = 2;
        while (digits < 8 && (u >> (4 * digits)) != 0) ++digits;
        const std::string h = whex(v, static_cast<uint8_t>(4 * digits));
        return hex_mark == '$' ? "$" + h : h + "h";
    }
    return {};
}

std::string calc(std::string& x, uint8_t q, NumberBase number_base, int32_t x_value, int16_t& result) {
    // blanks before the expression stay in x
    std::size_t from = q < 1 ? 0 : q - 1u;
    while (from < x.size() && x[from] == ' ') ++from;
    Calc c{x, from, x_value};
    int32_t v = c.calcnext(0, '=');
    x.erase(from, c.at - from);
    result = c.err;
    return value_text(v, number_base);
}

void Calculate(const binstring& x, std::string& result_text) {
    const std::size_t at = result_text.find('^');
    if (at == std::string::npos) return;
    // the function's name runs from the '^' to a blank or '(', in either case
    std::size_t end = at;
    while (end < result_text.size() && result_text[end] != ' ' && result_text[end] != '(') ++end;
    const std::string_view name(result_text.data() + at, end - at);
    const auto is = [name](std::string_view upper) {
        if (name.size() != upper.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if ((name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i]) != upper[i]) return false;
        return true;
    };
    NumberBase number_base;
    if (is("^DEZ")) number_base = decimal;
    else if (is("^HEX")) number_base = hex;
    else errorexit(Msg::UnknownFunction, {upper_case(std::string(name))});
    // the expression after the name and its blanks, read where it stands
    std::size_t from = end;
    while (from < result_text.size() && result_text[from] == ' ') ++from;
    Calc c{result_text, from, bit_digits_to_int(x.view())};  // X: the field's bit digits
    const int32_t v = c.calcnext(0, '=');
    // the error shows the text without the name and the expression
    if (c.err > 0) errorexit(Msg::ExpressionError, {result_text.erase(from, c.at - from).erase(at, end - at)});
    // name, blanks and expression give way to the value and the blanks
    std::string r = value_text(v, number_base);
    r.append(result_text, end, from - end);
    result_text.replace(at, c.at - at, r);
    if (result_text.size() > 255) result_text.resize(255);
}
