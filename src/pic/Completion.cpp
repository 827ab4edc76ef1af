/*
 * Turns a tree of commands and options into the text of a completion script for bash, zsh or fish.
 * The tree is first flattened into a list of nodes, and each script writer loops over that list to
 * emit one case arm or group of lines per command. The scripts share one idea: at completion time
 * they walk the words before the cursor, keeping the command reached in `node` and, in `skip`,
 * whether the next word is an option's value. What is offered then depends on that node. The nodes
 * point into the caller's tree, which must stay unchanged while a script is built.
 */
#include "pic/Completion.h"

#include <algorithm>
#include <utility>

namespace quildot::pic {

namespace {

using Value = CompletionCommand::Value;

// A command with the name the scripts know it by: the path of commands to it joined by "_",
// "top" for the program itself.
struct Node {
    // Ids are built with "_" and hold no space of their own making, so the scripts can match "id
    // word" as one string.
    std::string id;
    // Borrowed from the tree that collect walks, not owned.
    const CompletionCommand* command;
};

// The program's own id is left out of the path: "export" under "top" stays "export", while "bash"
// under "completion" becomes "completion_bash". The walk's cases and the per-node arms must both
// use this id, or the walk would reach a node that no arm handles.
std::string childId(const std::string& id, const CompletionCommand& sub) {
    return id == "top" ? sub.name : id + "_" + sub.name;
}

// Goes depth first, each command before its subcommands, so the program itself is the first node.
// A command without subcommands ends the recursion.
void collect(const CompletionCommand& command, const std::string& id, std::vector<Node>& nodes) {
    nodes.push_back({id, &command});
    for (const CompletionCommand& sub : command.commands)
        collect(sub, childId(id, sub), nodes);
}

std::vector<Node> nodesOf(const CompletionCommand& program) {
    std::vector<Node> nodes;
    collect(program, "top", nodes);
    return nodes;
}

// The name of a shell function of the program's script: `prefix` and the program's name, each
// "-" of it a "_".
std::string functionName(const std::string& prefix, const std::string& program) {
    // Needed because the name becomes part of a shell identifier: "_" and "quildot-pic" give
    // "_quildot_pic". Characters other than "-" are copied as they are.
    std::string name = prefix;
    for (const char c : program)
        name += c == '-' ? '_' : c;
    return name;
}

// `text` inside single quotes, for any of the three shells.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // A single quote cannot stand inside single quotes in bash or zsh, so the string is
            // closed, an escaped quote is added and the string is opened again: it's becomes
            // 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The first clause of a description: what a menu of completions has room for.
std::string brief(const std::string& description) {
    // The earliest of the four stops wins. A stop that is absent gives npos, the largest size_t,
    // so std::min leaves `end` alone. "Writes a PNG (or PPM): one file" is cut to "Writes a PNG".
    std::size_t end = description.size();
    for (const char* stop : {": ", "; ", ". ", " ("}) {
        end = std::min(end, description.find(stop));
    }
    std::string text = description.substr(0, end);
    // A full stop at the very end has no space after it, so the ". " stop misses it and it is
    // dropped here. One inside a word, as in "a.png", stays.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// The result is a word list that the shell splits again at its spaces, so a word that contains a
// space would be offered as several.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// Every spelling counts as a name of its own, so "-o" and "--output" are both offered.
std::vector<std::string> optionNames(const CompletionCommand& command) {
    std::vector<std::string> names;
    for (const CompletionCommand::Option& option : command.options) {
        names.insert(names.end(), option.names.begin(), option.names.end());
    }
    return names;
}

std::vector<std::string> commandNames(const CompletionCommand& command) {
    std::vector<std::string> names;
    for (const CompletionCommand& sub : command.commands)
        names.push_back(sub.name);
    return names;
}

// The "case" patterns of the walk over the words before the cursor, shared by bash and zsh:
// a command's name moves to it, an option that takes a value skips that value.
template <typename Pattern>
std::string walkCases(const std::vector<Node>& nodes, const std::string& indent, Pattern pattern) {
    // `pattern` turns a list of "id word" strings into a complete case pattern in the shell's
    // syntax, including its closing parenthesis. In bash, the subcommand "export" of "top" gives:
    // 'top export') node=export ;;
    std::string out;
    for (const Node& node : nodes) {
        for (const CompletionCommand& sub : node.command->commands) {
            out += indent + pattern({node.id + " " + sub.name}) + " node=" + childId(node.id, sub) +
                   " ;;\n";
        }
        // The spellings of all options of this command that take a value share one arm, since each
        // has the same effect: the next word is skipped.
        std::vector<std::string> valued;
        for (const CompletionCommand::Option& option : node.command->options) {
            if (!option.takesValue) continue;
            for (const std::string& name : option.names)
                valued.push_back(node.id + " " + name);
        }
        // Without a name there would be an arm with an empty pattern, so none is written.
        if (!valued.empty()) out += indent + pattern(valued) + " skip=1 ;;\n";
    }
    return out;
}

// The patterns of the options of every command whose value is of one kind, with what to do.
template <typename Pattern, typename Action>
std::string valueCases(const std::vector<Node>& nodes, const std::string& indent, Pattern pattern,
                       Action action) {
    // These arms are matched against the node and the word before the cursor. As the node is part
    // of the pattern, the same option name can take files in one command and a number in another.
    std::string out;
    for (const Node& node : nodes) {
        for (const CompletionCommand::Option& option : node.command->options) {
            if (!option.takesValue) continue;
            std::vector<std::string> names;
            for (const std::string& name : option.names)
                names.push_back(node.id + " " + name);
            out += indent + pattern(names) + " " + action(option.value, option.choices) + " ;;\n";
        }
    }
    return out;
}

// The loop over the words before the cursor, in bash and zsh alike: `word` is the expression
// of the i-th word, `first` the index of the first after the program's name.
std::string walkLoop(const std::string& first, const std::string& last, const std::string& word,
                     const std::string& cases) {
    // `skip` is tested before the case, so a value that looks like a command does not move the
    // node: in "export -o info", "-o" sets skip and "info" is passed over. `last` is exclusive, so
    // the word being completed is not walked. If skip is still 1 after the loop, that word is
    // itself an option's value.
    return "    for ((i = " + first + "; i < " + last + "; i++)); do\n" +
           "        if ((skip)); then\n"
           "            skip=0\n"
           "            continue\n"
           "        fi\n"
           "        case \"$node " +
           word + "\" in\n" + cases + "        esac\n" + "    done\n";
}

std::string bashScript(const CompletionCommand& program) {
    const std::vector<Node> nodes = nodesOf(program);
    const std::string f = functionName("_", program.name);
    // Bash arms have no opening parenthesis: two names give 'export -o' | 'export --output') with
    // the bar placed only between words.
    const auto pattern = [](const std::vector<std::string>& words) {
        std::string out;
        for (const std::string& word : words)
            out += (out.empty() ? "" : " | ") + quoted(word);
        return out + ")";
    };
    const auto action = [](Value value, const std::vector<std::string>& choices) {
        switch (value) {
        case Value::Files: return std::string("COMPREPLY=($(compgen -f -- \"$cur\"))");
        case Value::Number: return std::string("COMPREPLY=()");
        case Value::Choices:
            // The choices go in as one quoted argument, which compgen -W splits into words and
            // filters by what is typed so far.
            return "COMPREPLY=($(compgen -W " + quoted(joined(choices)) + " -- \"$cur\"))";
        }
        // Reached only by a value that is none of the enumerators, as each case returns.
        return std::string();
    };
    // COMP_WORDS counts from 0 with the program's name first, so the walk starts at 1. `prev` is
    // read only when the cursor is past word 0, as there is no word before that one. When skip is
    // left set, only the option's value is completed and the function returns before any command
    // or option is offered.
    std::string out =
        "# bash completion for " + program.name + ", made from its own option tables (" +
        program.name + " completion bash)\n" + f + "() {\n" +
        "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\" node=top skip=0 i\n"
        "    ((COMP_CWORD > 0)) && prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n" +
        walkLoop("1", "COMP_CWORD", "${COMP_WORDS[i]}", walkCases(nodes, "        ", pattern)) +
        "    if ((skip)); then\n"
        "        case \"$node $prev\" in\n" +
        valueCases(nodes, "        ", pattern, action) +
        "        *) COMPREPLY=() ;;\n"
        "        esac\n"
        "        [[ ${#COMPREPLY[@]} -gt 0 ]] && compopt -o filenames 2>/dev/null\n"
        "        return 0\n"
        "    fi\n"
        "    local words=\"\" files=0\n"
        "    case \"$node\" in\n";
    for (const Node& node : nodes) {
        const CompletionCommand& c = *node.command;
        std::vector<std::string> words = commandNames(c);
        if (c.takesArguments && c.arguments == Value::Choices) {
            words.insert(words.end(), c.argumentChoices.begin(), c.argumentChoices.end());
        }
        const bool files = c.takesArguments && c.arguments == Value::Files;
        // A word that begins with "-" is offered only option names; otherwise subcommands and
        // argument choices are offered, and `files` is raised when arguments are file names.
        out += "    " + node.id + ")\n" + "        if [[ $cur == -* ]]; then\n" +
               "            words=" + quoted(joined(optionNames(c))) + "\n" + "        else\n" +
               "            words=" + quoted(joined(words)) + "\n" +
               (files ? "            files=1\n" : "") + "        fi\n" + "        ;;\n";
    }
    // File names are appended with +=, so a command that has both subcommands and file arguments
    // offers the two together.
    out += "    esac\n"
           "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
           "    if ((files)); then\n"
           "        COMPREPLY+=($(compgen -f -- \"$cur\"))\n"
           "        compopt -o filenames 2>/dev/null\n"
           "    fi\n"
           "    return 0\n"
           "}\n"
           "complete -F " +
           f + " " + program.name + "\n";
    return out;
}

std::string zshScript(const CompletionCommand& program) {
    const std::vector<Node> nodes = nodesOf(program);
    const std::string f = functionName("_", program.name);
    // Zsh gets the form with both parentheses, such as ('export -o'|'export --output'), which
    // closes the pattern by itself.
    const auto pattern = [](const std::vector<std::string>& words) {
        std::string out = "(";
        for (std::size_t i = 0; i < words.size(); ++i)
            out += (i == 0 ? "" : "|") + quoted(words[i]);
        return out + ")";
    };
    const auto action = [](Value value, const std::vector<std::string>& choices) {
        switch (value) {
        case Value::Files: return std::string("_files");
        case Value::Number: return std::string("_message 'a number'");
        case Value::Choices: {
            std::string out = "compadd --";
            // Unlike in bash, each choice is an argument of its own. The "--" before them ends
            // compadd's options, so a choice that begins with "-" is still taken as a word.
            for (const std::string& choice : choices)
                out += " " + quoted(choice);
            return out;
        }
        }
        return std::string();
    };
    // Builds a zsh array literal in the form _describe reads, with the name before the colon and
    // the description after it: ( 'info:Shows a picture' ). No entries give an empty array.
    const auto described = [](const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string out = "(";
        for (const auto& [name, text] : entries)
            out += " " + quoted(name + ":" + text);
        return out + " )";
    };
    // The `words` array of zsh counts from 1 with the program's name first, so the walk starts at
    // 2 where bash starts at 1. CURRENT is the index of the word at the cursor.
    std::string out =
        "#compdef " + program.name + "\n# zsh completion for " + program.name +
        ", made from its own option tables (" + program.name + " completion zsh)\n" + f + "() {\n" +
        "    local node=top skip=0 i\n"
        "    local cur=${words[CURRENT]} prev=${words[CURRENT-1]}\n"
        "    local -a entries\n" +
        walkLoop("2", "CURRENT", "${words[i]}", walkCases(nodes, "        ", pattern)) +
        "    if ((skip)); then\n"
        "        case \"$node $prev\" in\n" +
        valueCases(nodes, "        ", pattern, action) +
        "        esac\n"
        "        return\n"
        "    fi\n"
        "    case $node in\n";
    for (const Node& node : nodes) {
        const CompletionCommand& c = *node.command;
        std::vector<std::pair<std::string, std::string>> options;
        for (const CompletionCommand::Option& option : c.options) {
            // Each spelling becomes an entry of its own with the same description.
            for (const std::string& name : option.names)
                options.emplace_back(name, brief(option.description));
        }
        std::vector<std::pair<std::string, std::string>> commands;
        for (const CompletionCommand& sub : c.commands)
            commands.emplace_back(sub.name, brief(sub.description));
        // Collects the body of the else branch, for words that do not begin with "-". Subcommands
        // come first, then files or choices for the arguments.
        std::string others;
        if (!commands.empty()) {
            others += "            entries=" + described(commands) +
                      "\n            _describe -t commands command entries\n";
        }
        if (c.takesArguments && c.arguments == Value::Files) others += "            _files\n";
        if (c.takesArguments && c.arguments == Value::Choices) {
            others += "            compadd --";
            for (const std::string& choice : c.argumentChoices)
                others += " " + quoted(choice);
            others += "\n";
        }
        if (others.empty()) others = "            _message 'a number'\n";
        out += "    (" + node.id + ")\n" + "        if [[ $cur == -* ]]; then\n" +
               "            entries=" + described(options) + "\n" +
               "            _describe -t options option entries\n" + "        else\n" + others +
               "        fi\n" + "        ;;\n";
    }
    // When zsh autoloads the file from its function path, the file's body runs as the first
    // completion, so the function just defined must be called at once. When the file is sourced
    // instead, it is only registered, through compdef.
    out += "    esac\n"
           "}\n"
           "if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then\n"
           "    " +
           f + " \"$@\"\n" + "else\n" + "    compdef " + f + " " + program.name + "\n" + "fi\n";
    return out;
}

// Fish has no single completion function here: the script defines one helper that prints the
// current node and one that tests it, then a list of independent "complete" rules, each
// conditional on its node.
std::string fishScript(const CompletionCommand& program) {
    const std::vector<Node> nodes = nodesOf(program);
    const std::string f = functionName("__", program.name);
    std::string out = "# fish completion for " + program.name +
                      ", made from its own option tables (" + program.name + " completion fish)\n" +
                      "function " + f + "_node\n" +
                      "    set -l node top\n"
                      "    set -l skip 0\n"
                      "    set -l words (commandline -opc)\n"
                      "    for w in $words[2..-1]\n"
                      "        if test $skip = 1\n"
                      "            set skip 0\n"
                      "            continue\n"
                      "        end\n"
                      "        switch \"$node $w\"\n";
    // The same arms as walkCases, written out again because fish puts the pattern and its commands
    // on separate lines and separates patterns by spaces.
    for (const Node& node : nodes) {
        for (const CompletionCommand& sub : node.command->commands) {
            out += "            case " + quoted(node.id + " " + sub.name) + "\n" +
                   "                set node " + childId(node.id, sub) + "\n";
        }
        std::string valued;
        for (const CompletionCommand::Option& option : node.command->options) {
            if (!option.takesValue) continue;
            for (const std::string& name : option.names)
                valued += " " + quoted(node.id + " " + name);
        }
        if (!valued.empty()) out += "            case" + valued + "\n                set skip 1\n";
    }
    // The second helper's exit status is that of its test, which is what the -n condition of each
    // rule below looks at.
    out += "        end\n"
           "    end\n"
           "    echo $node\n"
           "end\n" +
           std::string("function ") + f + "_at\n" + "    test (" + f +
           "_node) = $argv[1]\n"
           "end\n";
    for (const Node& node : nodes) {
        const CompletionCommand& c = *node.command;
        // The helper call and the node's id are quoted together, since -n takes its whole
        // condition as one argument.
        const std::string when =
            "complete -c " + program.name + " -n " + quoted(f + "_at " + node.id);
        // Fish offers file names by default, so they are turned off for each command whose
        // arguments are not files.
        if (!(c.takesArguments && c.arguments == Value::Files)) out += when + " -f\n";
        for (const CompletionCommand& sub : c.commands) {
            out += when + " -f -a " + quoted(sub.name) + " -d " + quoted(brief(sub.description)) +
                   "\n";
        }
        if (c.takesArguments && c.arguments == Value::Choices) {
            out += when + " -f -a " + quoted(joined(c.argumentChoices)) + "\n";
        }
        for (const CompletionCommand::Option& option : c.options) {
            // All spellings of an option go on one line, so fish treats them as one option with
            // one description.
            std::string line = when;
            for (const std::string& name : option.names) {
                // Fish wants names without their dashes and a flag for each style: "--output"
                // becomes -l 'output', "-o" becomes -s 'o', and a longer name with a single dash
                // becomes -o.
                if (name.starts_with("--")) {
                    line += " -l " + quoted(name.substr(2));
                } else if (name.size() == 2 && name[0] == '-') {
                    line += " -s " + quoted(name.substr(1));
                } else {
                    line += " -o " + quoted(name.substr(1));
                }
            }
            if (option.takesValue) {
                switch (option.value) {
                // -r says that a value must follow, and -F offers files for it even where the -f
                // rule above turned them off. -x is -r and -f together: a value is needed, and
                // files are not offered.
                case Value::Files: line += " -r -F"; break;
                case Value::Number: line += " -x"; break;
                case Value::Choices: line += " -x -a " + quoted(joined(option.choices)); break;
                }
            }
            out += line + " -d " + quoted(brief(option.description)) + "\n";
        }
    }
    return out;
}

} // namespace

// The shell's name must match exactly, in lower case. Each script begins with a comment line, so
// an empty result can only mean an unknown shell.
std::string completionScript(const CompletionCommand& program, std::string_view shell) {
    if (shell == "bash") return bashScript(program);
    if (shell == "zsh") return zshScript(program);
    if (shell == "fish") return fishScript(program);
    return {};
}

} // namespace quildot::pic
