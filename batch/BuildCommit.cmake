# Writes OUTPUT, a header defining PHONARA_BUILD_COMMIT: the source commit of
# SOURCE_DIR, with "-dirty." and a digest of the changes when the tree differs
# from it, or "unknown" outside a git checkout. Rewritten only when its text
# changes, so an unchanged tree rebuilds nothing.
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --verify HEAD
    OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND head)
    set(commit "${head}")
    # Changed and new files (ignored ones aside), and the changes themselves.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
      OUTPUT_VARIABLE status RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      set(commit "${head}-dirty")
    elseif(status)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} diff HEAD --binary
        OUTPUT_VARIABLE diff ERROR_QUIET)
      string(SHA256 changes "${status}${diff}")
      string(SUBSTRING "${changes}" 0 12 changes)
      set(commit "${head}-dirty.${changes}")
    endif()
  endif()
endif()
set(text "#pragma once\n// Made by batch/BuildCommit.cmake at build time.\n#define PHONARA_BUILD_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
