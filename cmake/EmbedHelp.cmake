# cmake -DHELP_DIR=... -DOUT_DIR=... -DVERSION=... -DCOMMANDS=info,trace,... -P EmbedHelp.cmake
# The one source of vokze-xm's help and of its manual page: HELP_DIR holds one text per command
# (COMMAND.txt) and one for the program (vokze-xm.txt). Each starts with a one-line summary and
# an empty line; the rest is what `--help` prints, word for word. This writes
#   OUT_DIR/help_NAME.inc  the texts as C++ constants SUMMARY, USAGE (the first usage line
#                          after "usage: vokze-xm ") and HELP, for the command's source file;
#   OUT_DIR/vokze-xm.1     the manual page: the same texts, each command's as it prints.
# COMMANDS: the commands, in the manual page's order, separated by commas.
string(REPLACE "," ";" commands "${COMMANDS}")

function(read_help name summary_var body_var)
    file(READ "${HELP_DIR}/${name}.txt" text)
    string(FIND "${text}" "\n\n" cut)
    if(cut LESS 0)
        message(FATAL_ERROR "${name}.txt: no summary line and empty line at its start")
    endif()
    string(SUBSTRING "${text}" 0 ${cut} summary)
    math(EXPR from "${cut} + 2")
    string(SUBSTRING "${text}" ${from} -1 body)
    set(${summary_var} "${summary}" PARENT_SCOPE)
    set(${body_var} "${body}" PARENT_SCOPE)
endfunction()

function(c_string text out_var)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n\"\n    \"" text "${text}")
    set(${out_var} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Text for roff inside .nf: backslashes and dashes escaped, no line taken for a request.
function(roff text out_var)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REPLACE "\n." "\n\\&." text "${text}")
    string(REPLACE "\n'" "\n\\&'" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(write_if_changed path content)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${content}")
endfunction()

set(synopsis "")
set(sections "")
foreach(name IN LISTS commands ITEMS vokze-xm)
    read_help(${name} summary body)
    set(usage "")
    if(body MATCHES "^usage: vokze-xm ([^\n]*)")
        set(usage "${CMAKE_MATCH_1}")
    endif()
    c_string("${summary}" c_summary)
    c_string("${usage}" c_usage)
    c_string("${body}" c_body)
    string(CONCAT content
        "// Generated from tools/vokze-xm/help/${name}.txt by cmake/EmbedHelp.cmake.\n"
        "constexpr const char* SUMMARY = ${c_summary};\n"
        "constexpr const char* USAGE = ${c_usage};\n"
        "constexpr const char* HELP = ${c_body};\n")
    write_if_changed("${OUT_DIR}/help_${name}.inc" "${content}")
    if(name STREQUAL "vokze-xm")
        set(program_summary "${summary}")
        set(program_body "${body}")
    else()
        string(REGEX MATCHALL "(^|\n)(usage:|      ) vokze-xm [^\n]*" lines "${body}")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^\n?(usage:|      ) " "" line "${line}")
            roff("${line}" line)
            string(APPEND synopsis "${line}\n")
        endforeach()
        roff("${body}" r_body)
        roff("${summary}" r_summary)
        string(APPEND sections ".SS ${name}\n${r_summary}.\n.PP\n.nf\n${r_body}.fi\n")
    endif()
endforeach()

roff("${program_summary}" r_program_summary)
roff("${program_body}" r_program_body)
string(CONCAT page
    ".\\\" Generated from tools/vokze-xm/help/*.txt by cmake/EmbedHelp.cmake.\n"
    ".TH VOKZE\\-XM 1 \"\" \"vokze-xm ${VERSION}\" \"User Commands\"\n"
    ".SH NAME\nvokze\\-xm \\- ${r_program_summary}\n"
    ".SH SYNOPSIS\n.nf\n${synopsis}vokze\\-xm \\-\\-version\n.fi\n"
    ".SH DESCRIPTION\n${r_program_body}"
    ".PP\nEach command prints its part of this page with \\fB\\-\\-help\\fR.\n"
    ".SH COMMANDS\n${sections}"
    ".SH EXIT STATUS\n0 done, 1 a file failed, 2 bad usage, 130 or 143 stopped by SIGINT or "
    "SIGTERM.\n")
write_if_changed("${OUT_DIR}/vokze-xm.1" "${page}")
