# Writes promptwright.1 from the --help texts of the built program.
# cmake -DPROGRAM=path -DOUTPUT=path -DVERSION=x.y.z.w -P manpage.cmake

# The text as preformatted roff: backslashes and hyphens escaped, no line read as a request.
function(roff_block text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

function(help_of out)
    execute_process(COMMAND ${PROGRAM} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed: ${status}")
    endif()
    roff_block("${text}" block)
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

help_of(general)
set(page ".TH PROMPTWRIGHT 1 \"\" \"Promptwright ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\npromptwright \\- send prompts to language-model services and write the answers to files\n")
string(APPEND page ".SH SYNOPSIS\n${general}")
foreach(command run serve tasks "tasks add" "tasks edit" "tasks remove" "tasks show" models "models add" "models remove" "models available" history
        "history show" "history diff" "history export")
    string(REPLACE " " ";" words "${command}")
    help_of(block ${words})
    string(TOUPPER "${command}" title)
    string(APPEND page ".SH \"PROMPTWRIGHT ${title}\"\n${block}")
endforeach()
string(APPEND page ".SH FILES\n.nf\nmodels.json, tasks.json, settings.ini, runs.jsonl, history.db in the data folder: the program's own\nfolder when it is writable, else ~/.local/share/BRALMEN/Promptwright/\n.fi\n")
file(WRITE ${OUTPUT} "${page}")
