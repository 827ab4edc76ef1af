#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quildot::pic {

// What a shell needs to know of the command line to complete it, taken from the program's own
// option tables (main builds it from them), so that the completions cannot drift from them.
struct CompletionCommand {
    // What the words of an option's value or an argument are.
    enum class Value : unsigned char {
        Files,   // file names
        Number,  // a number: nothing to offer
        Choices, // one of `choices`
    };
    struct Option {
        std::vector<std::string> names; // "-o", "--output"
        std::string description;
        bool takesValue = false;
        Value value = Value::Files;
        std::vector<std::string> choices;
    };
    std::string name;
    std::string description;
    std::vector<Option> options;
    bool takesArguments = false; // words that are neither options nor commands
    Value arguments = Value::Files;
    std::vector<std::string> argumentChoices;
    std::vector<CompletionCommand> commands;
};

// The completion script of `program` for bash, zsh or fish (what each loads from its
// completion folder); empty for any other shell.
std::string completionScript(const CompletionCommand& program, std::string_view shell);

} // namespace quildot::pic
