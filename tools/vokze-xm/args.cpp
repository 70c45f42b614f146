/*
 * Reads a command's argv against a table of options, each holding a pointer to the caller's
 * variable. The declaring calls fill the table and must come before Parse, and the bound variables
 * must outlive it. Parse splits words into options and operands, looks options up with Find and
 * hands each to Take, which checks and stores the value. Options are stored as they are met, so a
 * later error leaves earlier ones written; operands are handed over only once everything has
 * passed.
 */
#include "tools/vokze-xm/args.h"

#include <cstdio>

#include "tools/vokze-xm/command.h"

namespace {

// Decimal digits only, no sign, no spaces, no base prefix; false past UINT64_MAX.
bool ParseDecimal(const char* text, uint64_t& value) {
    if (*text == '\0') return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so v * 10 + digit cannot wrap. With v at 1844674407370955161 a
        // digit 5 still fits and gives UINT64_MAX, while 6 lowers the bound by one and is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// Digits, an optional point and digits (at least one digit in all): "12", "0.5", ".5", "2.".
bool ParseDecimalSeconds(const char* text, double& value) {
    double v = 0, scale = 0;
    bool digits = false;
    for (const char* p = text; *p; ++p) {
        // A scale of 0 means no point yet; after it, scale is the weight of the last digit read.
        // "2.5" gives v = 2, then scale 0.1 and v = 2.5.
        if (*p == '.' && scale == 0) {
            scale = 1;
        } else if (*p >= '0' && *p <= '9') {
            digits = true;
            if (scale == 0) {
                v = v * 10 + (*p - '0');
            } else {
                scale /= 10;
                v += (*p - '0') * scale;
            }
        } else {
            return false;
        }
    }
    value = v;
    // A lone "." or an empty text passes the loop without a digit and is refused here.
    return digits;
}

// A lone "-" is not an option, but "-5" is, so negative numbers are refused as values.
bool LooksLikeOption(const char* text) {
    return text[0] == '-' && text[1] != '\0';
}

}  // namespace

CommandLine::CommandLine(const char* command, const char* help) : command_(command), help_(help) {}

void CommandLine::Flag(const char* name, const char* alias, bool& value) {
    // The pointer loses its type here; Take casts it back by the kind, so the two must agree.
    options_.push_back({name, alias, Kind::flag, 0, 0, 0, nullptr, &value, false});
}

void CommandLine::Unsigned(const char* name, const char* alias, uint64_t min, uint64_t max,
                           const char* expected, uint64_t& value) {
    options_.push_back({name, alias, Kind::integer, min, max, 0, expected, &value, false});
}

void CommandLine::Seconds(const char* name, const char* alias, double max, const char* expected,
                          double& value) {
    options_.push_back({name, alias, Kind::seconds, 0, 0, max, expected, &value, false});
}

// Matches the main name only, not the alias, though use through the alias counts too.
bool CommandLine::Given(const char* name) const {
    for (const Option& o : options_)
        if (std::string(o.name) == name) return o.given;
    return false;
}

void CommandLine::Text(const char* name, const char* alias, const char* expected,
                       const char*& value) {
    options_.push_back({name, alias, Kind::text, 0, 0, 0, expected, &value, false});
}

void CommandLine::Operands(const char* name, size_t min, size_t max,
                           std::vector<const char*>& values) {
    operand_name_ = name;
    min_operands_ = min;
    max_operands_ = max;
    operands_ = &values;
}

CommandLine::Option* CommandLine::Find(const std::string& word) {
    for (Option& o : options_)
        if (word == o.name || (o.alias && word == o.alias)) return &o;
    return nullptr;
}

// Stores one value; false (with the error line printed) when it is not what the option takes.
bool CommandLine::Take(Option& o, const char* shown, const char* text) {
    const auto bad = [&] {
        std::string what = std::string("expected ") + o.expected + ", got ";
        what += text ? "'" + std::string(text) + "'" : std::string("nothing");
        PrintError(shown, what.c_str());
        return false;
    };
    // Name and alias lead to the same entry, so "-v --verbose" is also refused as given twice.
    if (o.given) {
        PrintError(shown, "given twice");
        return false;
    }
    o.given = true;
    if (o.kind == Kind::flag) {
        *static_cast<bool*>(o.value) = true;
        return true;
    }
    if (text == nullptr || LooksLikeOption(text)) return bad();
    if (o.kind == Kind::integer) {
        uint64_t v = 0;
        if (!ParseDecimal(text, v) || v < o.min || v > o.max) return bad();
        *static_cast<uint64_t*>(o.value) = v;
    } else if (o.kind == Kind::seconds) {
        double v = 0;
        // Zero passes the digit parser and is refused here.
        if (!ParseDecimalSeconds(text, v) || !(v > 0) || v > o.max_seconds) return bad();
        *static_cast<double*>(o.value) = v;
    } else {
        *static_cast<const char**>(o.value) = text;
    }
    return true;
}

std::optional<int> CommandLine::Parse(int argc, char** argv) {
    std::vector<const char*> operands;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options_end || !LooksLikeOption(arg)) {
            operands.push_back(arg);
            continue;
        }
        std::string word = arg;
        if (word == "--") {
            options_end = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            std::fputs(help_, stdout);
            return 0;
        }
        if (word == "--version" || word == "-V") {
            std::printf("%s\n", VersionText());
            return 0;
        }
        // Points into argv rather than into word, because a text option keeps the pointer after
        // word is gone.
        const char* inline_value = nullptr;  // --name=value
        // Only the first "=" splits, so "--name=a=b" has the value "a=b". A short option is not
        // split: "-o=x" is looked up whole.
        if (word.rfind("--", 0) == 0 && word.find('=') != std::string::npos) {
            inline_value = arg + word.find('=') + 1;
            word.resize(word.find('='));
        }
        Option* option = Find(word);
        if (option == nullptr) {
            PrintError(word.c_str(),
                       (std::string("unknown option of ") + command_ + " (see --help)").c_str());
            return 2;
        }
        if (option->kind == Kind::flag) {
            if (inline_value) {
                PrintError(word.c_str(), "takes no value");
                return 2;
            }
            if (!Take(*option, word.c_str(), nullptr)) return 2;
            continue;
        }
        // Takes the next argument whatever it is; Take then refuses one that looks like an option,
        // "--" included. At the end of argv it gets null and reports "got nothing".
        const char* value = inline_value ? inline_value : (i + 1 < argc ? argv[++i] : nullptr);
        if (!Take(*option, word.c_str(), value)) return 2;
    }
    if (operands.size() < min_operands_) {
        PrintError(command_, (std::string("no ") + operand_name_ + " given (see --help)").c_str());
        return 2;
    }
    if (operands.size() > max_operands_) {
        // The first operand beyond the limit is the one named in the error.
        PrintError(operands[max_operands_],
                   (std::string("unexpected argument: ") + command_ + " takes " +
                    (max_operands_ == 1 ? "one " : "at most ") +
                    (max_operands_ == 1 ? operand_name_ : std::to_string(max_operands_)))
                       .c_str());
        return 2;
    }
    // Null when the command declared no operands; the limit is then 0, so an operand was already
    // refused above.
    if (operands_) *operands_ = operands;
    return std::nullopt;
}
