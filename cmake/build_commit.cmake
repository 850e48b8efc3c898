# Writes OUTPUT (a header with the commit the build is made from), touching it
# only when the commit changed, so that a rebuild without a new commit
# recompiles nothing.
execute_process(COMMAND git rev-parse --short=12 HEAD
                WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
endif()
execute_process(COMMAND git status --porcelain --untracked-files=no
                WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT changes STREQUAL "" AND NOT commit STREQUAL "unknown")
  string(APPEND commit "-modified")
endif()
set(text "#pragma once\n\nnamespace zan_pos {\n// The commit zanpos was built from.\ninline constexpr const char* kBuildCommit = \"${commit}\";\n}  // namespace zan_pos\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
