# Fails when any test process resolved a name outside the machine (the watch library's log).
if(EXISTS "${LOG}")
    file(READ "${LOG}" names)
    if(NOT names STREQUAL "")
        message(FATAL_ERROR "Test processes resolved names outside the machine:\n${names}")
    endif()
endif()
message(STATUS "No test process resolved a name outside the machine")
