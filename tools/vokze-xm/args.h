// The one command-line parser of vokze-xm. Each command declares its options, bound to its own
// variables, and its operands; Parse then reads argv the same way for every command:
//   - options may come anywhere before `--`; `--name=value` and `--name value` both work;
//   - integers are decimal digits only, within the option's range, with nothing after them;
//   - times are decimal seconds (digits, an optional point and digits), above 0;
//   - a value may not look like an option ("-o --loop" is a missing value, not a file named
//     "--loop"; "-" alone is a value);
//   - an unknown option, a missing or bad value, an option given twice, a missing or an extra
//     operand each print one line naming it and give exit code 2;
//   - `--help`/`-h` prints the command's help, `--version`/`-V` the version (exit code 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CommandLine {
  public:
    // `command` names the command in error lines; `help` is printed for --help.
    CommandLine(const char* command, const char* help);

    void Flag(const char* name, const char* alias, bool& value);
    // A decimal integer from `min` to `max`; `expected` says what it is ("a level from 0 to 25").
    void Unsigned(const char* name, const char* alias, uint64_t min, uint64_t max,
                  const char* expected, uint64_t& value);
    // Decimal seconds above 0 and at most `max`; `expected` says so ("a time in seconds ...").
    void Seconds(const char* name, const char* alias, double max, const char* expected,
                 double& value);
    // Any text that does not look like an option ("-" is allowed); `expected`: "a file name".
    void Text(const char* name, const char* alias, const char* expected, const char*& value);
    // The operands (files): at least `min`, at most `max`; `name` is what they are ("FILE").
    void Operands(const char* name, size_t min, size_t max, std::vector<const char*>& values);

    // True when the option (by its name) was on the command line.
    bool Given(const char* name) const;

    // Nothing when the command is to run; otherwise the exit code (0 after --help or
    // --version, 2 after an error line).
    std::optional<int> Parse(int argc, char** argv);

  private:
    enum class Kind { flag, integer, seconds, text };
    struct Option {
        const char* name;
        const char* alias;
        Kind kind;
        uint64_t min, max;
        double max_seconds;
        const char* expected;
        void* value;
        bool given;
    };
    Option* Find(const std::string& word);
    bool Take(Option& option, const char* shown, const char* text);

    const char* command_;
    const char* help_;
    std::vector<Option> options_;
    const char* operand_name_ = "FILE";
    size_t min_operands_ = 0, max_operands_ = 0;
    std::vector<const char*>* operands_ = nullptr;
};
