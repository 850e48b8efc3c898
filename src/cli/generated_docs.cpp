/*
 * Writes the man page and the bash completion script from the same CLI::App declarations and usage
 * lines that drive each command's --help, and from the class registry for ProgIDs and member
 * names. Every piece of declared text goes through roff before it enters the page. The completion
 * script embeds command names, option words and member names as literal word lists for compgen.
 */
#include "cli/generated_docs.h"

#include "cli/command.h"
#include "frame/registry.h"
#include "host/describe.h"

namespace zan_pos::cli {

namespace {

// Text as roff: backslashes and leading dots or quotes cannot become requests.
std::string roff(const std::string& text) {
    std::string out;
    // Starts true so a dot at the very start of the text is escaped as well. After each character
    // it records whether that character was a newline, so ".x" at the start of a line becomes
    // "\&.x".
    bool lineStart = true;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else if (lineStart && (c == '.' || c == '\'')) out += std::string("\\&") + c;
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

bool isHelp(const CLI::App& app, const CLI::Option* option) { return option == app.get_help_ptr(); }

std::string optionTitle(const CLI::Option* o) {
    if (o->get_positional()) return "\\fI" + roff(o->get_name()) + "\\fR";
    std::string title = "\\fB" + roff(o->get_name(false, true)) + "\\fR";
    // Flags have a type size of 0, so only options that take a value get an italic type name after
    // the bold names.
    if (o->get_type_size() != 0 && !o->get_type_name().empty()) title += " \\fI" + roff(o->get_type_name()) + "\\fR";
    return title;
}

std::vector<std::string> optionWords(const CLI::App& app) {
    std::vector<std::string> words;
    for (const CLI::Option* o : app.get_options()) {
        // Positionals have no dash form to complete.
        if (o->get_positional()) continue;
        for (const auto& l : o->get_lnames()) words.push_back("--" + l);
        for (const auto& s : o->get_snames()) words.push_back("-" + s);
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

}  // namespace

std::string manPage(const std::string& topHelp, const std::string& version) {
    std::string out = ".TH ZANPOS 1 \"\" \"zanpos " + version + "\" \"User Commands\"\n";
    out += ".SH NAME\nzanpos \\- command-line host of the ZAN_POS point-of-sale component\n";
    out += ".SH SYNOPSIS\n.B zanpos\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR] [\\fIARGS\\fR]...\n";
    // .nf and .fi keep the column layout of the top help instead of letting roff refill it.
    out += ".SH DESCRIPTION\n.nf\n" + roff(topHelp) + ".fi\n.SH COMMANDS\n";
    for (const auto& c : allCommands()) {
        out += ".SS \"zanpos " + c->name() + "\"\n" + roff(c->summary()) + "\n.PP\n.nf\n";
        for (const auto& u : c->usage()) out += roff(u) + "\n";
        out += ".fi\n";
        for (const CLI::Option* o : c->app().get_options()) {
            if (isHelp(c->app(), o)) continue;
            out += ".TP\n" + optionTitle(o) + "\n" + roff(o->get_description());
            // The default is shown only when CLI11 holds a default string for the option.
            if (!o->get_default_str().empty()) out += " (default: " + roff(o->get_default_str()) + ")";
            out += "\n";
        }
        if (!c->app().get_footer().empty()) out += ".PP\n" + roff(c->app().get_footer()) + "\n";
    }
    out += ".SH FILES\n.TP\n\\fBC:\\eDOV\\eZAN_POS\\esetting.ini\\fR\nthe settings, on the folder that stands for "
           "drive C (\\fBZAN_POS_DRIVE_C\\fR)\n.TP\n\\fBC:\\eDOV\\eLog\\fR\nactivity logs (API_, NET_), the "
           "payment journal SD.log and the daily diagnostics log of trapped failures\n";
    out += ".SH EXIT STATUS\n0 success; 1 a failure (or, for \\fBcheck\\fR, a set-up item that does not "
           "hold); 2 wrong usage.\n";
    return out;
}

std::string bashCompletion(const std::vector<std::string>& progIds) {
    std::vector<std::string> names;
    std::string options;
    for (const auto& c : allCommands()) {
        names.push_back(c->name());
        options += "        " + c->name() + ") opts=\"" + joined(optionWords(c->app())) + "\" ;;\n";
    }
    std::string members;
    // Each class gets one case arm that sets words to its member names; these are offered after
    // "call PROGID".
    for (const ClassInfo* info : Registry::instance().classes())
        members += "        " + info->progId + ") words=\"" + joined(host::memberNames(*info)) + "\" ;;\n";

    // In the script, the first word completes to the commands, --help and --version, and an
    // unknown command completes nothing. A word starting with a dash completes to that command's
    // options. Otherwise call and describe complete a ProgID until one is typed; after that, call
    // offers the class's member names and --. Every other command completes file names.
    return "# bash completion for zanpos\n"
           "_zanpos() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} command=${COMP_WORDS[1]} opts words=\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        COMPREPLY=($(compgen -W \"" + joined(names) + " --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    case $command in\n" + options +
           "        *) return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    # The ProgID is the first word after the command that is not an option.\n"
           "    local i progid=\n"
           "    for ((i = 2; i < COMP_CWORD; i++)); do\n"
           "        [[ ${COMP_WORDS[i]} == -* ]] || { progid=${COMP_WORDS[i]}; break; }\n"
           "    done\n"
           "    case $command in\n"
           "        call|describe)\n"
           "            if [[ -z $progid ]]; then\n"
           "                COMPREPLY=($(compgen -W \"" + joined(progIds) + "\" -- \"$cur\"))\n"
           "            elif [[ $command == call ]]; then\n"
           "                case $progid in\n" + members +
           "                esac\n"
           "                COMPREPLY=($(compgen -W \"$words --\" -- \"$cur\"))\n"
           "            fi ;;\n"
           "        *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
           "    esac\n"
           "}\n"
           "complete -F _zanpos zanpos\n";
}

}  // namespace zan_pos::cli
