# Shared build helpers: precompiled Qt headers and test registration.

# Precompiled headers cut the Qt parse time that dominates a clean build on two cores.
function(pelk_use_pch target)
  if(NOT PELK_NO_PCH)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)
  endif()
endfunction()

# Every widget-level target reuses the application library's header, built once.
function(pelk_use_widgets_pch target)
  if(NOT PELK_NO_PCH)
    if(target STREQUAL "PelkApp")
      target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_widgets.h)
    else()
      target_precompile_headers(${target} REUSE_FROM PelkApp)
    endif()
  endif()
endfunction()

# With Ninja, CMake 3.25 does not rerun automoc when a globbed source is added to a target that
# was already built, so a new test file's "Name.moc" never appears. Dropping the autogen
# timestamp whenever the source list changes forces that run.
function(pelk_refresh_autogen target sources)
  set(listfile ${CMAKE_CURRENT_BINARY_DIR}/${target}.autogen-sources)
  string(JOIN "\n" content ${sources})
  set(old "")
  if(EXISTS ${listfile})
    file(READ ${listfile} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${listfile} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# One executable per subsystem; every test class in it becomes its own ctest entry so that
# failures are reported by class and classes run in parallel. A class is declared in its
# source with PELK_TEST_CLASS(Name).
function(pelk_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS;LABELS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    # A folder named here that does not exist is a slip (a move or a typo) that would leave
    # its tests out without a word.
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "${name}: no test folder ${dir}")
    endif()
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  pelk_refresh_autogen(${name} "${sources}")
  target_link_libraries(${name} PRIVATE PelkTestSupport ${ARG_LIBS})
  pelk_use_widgets_pch(${name})
  foreach(src IN LISTS sources)
    if(src MATCHES "\\.cpp$")
      file(STRINGS ${src} decls REGEX "^PELK_TEST_CLASS\\(")
      foreach(decl IN LISTS decls)
        string(REGEX REPLACE "^PELK_TEST_CLASS\\(([A-Za-z0-9_]+)\\).*" "\\1" cls "${decl}")
        add_test(NAME ${name}.${cls} COMMAND ${name} --class ${cls})
        set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TZ=America/Los_Angeles")
        if(PELK_SANITIZE)
          # Leaks inside system libraries (fontconfig's caches) are theirs, not ours.
          list(APPEND environment
            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
        endif()
        if(PELK_TSAN)
          # Every report is printed and the process then exits with 66, so the class fails. The C
          # library calls that Qt's own code makes (a memcpy inside QString) are not checked: Qt
          # is not built with the sanitizer, which cannot see what Qt synchronises.
          list(APPEND environment
            "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp:halt_on_error=0:second_deadlock_stack=1:history_size=4:ignore_noninstrumented_modules=1")
        endif()
        # The limit only ends a class that hangs: each class bounds its own waits by the work it
        # does. A class that takes a minute or two alone takes several times that beside a full
        # ctest run on a loaded machine (load 20 to 25 on 8 cores), and a sanitizer build runs
        # our code several times slower again (the thread sanitizer also starts each child
        # process without sharing memory).
        set(timeout 900)
        if(PELK_SANITIZE OR PELK_TSAN)
          set(timeout 1800)
        endif()
        # QtTest ends a test function after 5 minutes of its own: a class of one long function
        # gets the class's limit.
        list(APPEND environment "QTEST_FUNCTION_TIMEOUT=${timeout}000")
        set_tests_properties(${name}.${cls} PROPERTIES TIMEOUT ${timeout} LABELS "${ARG_LABELS}"
          ENVIRONMENT "${environment}")
      endforeach()
    endif()
  endforeach()
endfunction()
