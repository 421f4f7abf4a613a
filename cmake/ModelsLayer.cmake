# The models' layer, kept by the build: a model sees the core and the other models, never a
# view, a Pelk/Platform piece, the composition root (AppServices.h), Qt Widgets or Qt D-Bus.
#
# - Its sources find "Models/..." through a folder that holds nothing but a link to Pelk/Models,
#   so "Views/...", "AppServices.h" and Pelk/Platform's headers are not there to be found.
# - A folder searched first answers AppServices.h and every header of Qt Widgets and Qt D-Bus
#   (by either name, <QWidget> or <QtWidgets/QWidget>) and xcb with an #error saying why.
# - pelk-models-alone links every object of the models with the core and Qt's Core, Gui,
#   Network and Concurrent alone: a model that calls a view, a Pelk/Platform piece, a widget or
#   a store's shared() (defined with AppServices) leaves a symbol nothing there defines.
# - The pelk-models-layer.* tests compile probes as a model would and expect each refusal.

set(PELK_MODELS_ROOT ${CMAKE_BINARY_DIR}/models-layer/root)
set(PELK_MODELS_GUARD ${CMAKE_BINARY_DIR}/models-layer/guard)
set(PELK_MODELS_GUARD_WORDS "is above Pelk/Models: hand the model what it needs when it is made (docs/ARCHITECTURE.md, Layers)")

function(pelk_models_guard_header relative what)
  file(CONFIGURE OUTPUT ${PELK_MODELS_GUARD}/${relative}
    CONTENT "#error \"${what} ${PELK_MODELS_GUARD_WORDS}\"\n" @ONLY)
endfunction()

function(pelk_models_write_guard)
  file(MAKE_DIRECTORY ${PELK_MODELS_ROOT})
  if(NOT EXISTS ${PELK_MODELS_ROOT}/Models)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/Pelk/Models ${PELK_MODELS_ROOT}/Models SYMBOLIC)
  endif()
  pelk_models_guard_header(AppServices.h "AppServices.h (the composition root)")
  pelk_models_guard_header(xcb/xcb.h "xcb (Pelk/Platform's)")
  foreach(module Widgets DBus)
    get_target_property(module_dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS module_dirs)
      if(dir MATCHES "/Qt${module}$")
        file(GLOB headers LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
        foreach(header IN LISTS headers)
          pelk_models_guard_header(${header} "Qt ${module} (${header})")
          pelk_models_guard_header(Qt${module}/${header} "Qt ${module} (${header})")
        endforeach()
      endif()
    endforeach()
  endforeach()
  if(NOT EXISTS ${PELK_MODELS_GUARD}/QWidget OR NOT EXISTS ${PELK_MODELS_GUARD}/QDBusConnection)
    message(FATAL_ERROR "The models' guard found no Qt Widgets or Qt D-Bus headers to answer")
  endif()
endfunction()

# A target compiled as a model: the guard first, then the models' own root and the core.
function(pelk_models_layer target)
  target_include_directories(${target} BEFORE PRIVATE ${PELK_MODELS_GUARD} ${PELK_MODELS_ROOT})
endfunction()

# One probe per refusal, built only by its test, which passes when the build refuses it with the
# expected words. A compile probe is one #include compiled as a model; a link probe is a program
# whose code is given, linked as pelk-models-alone is.
function(pelk_models_probe name kind code expected)
  set(source ${CMAKE_BINARY_DIR}/models-layer/probes/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "${code}\n")
  if(kind STREQUAL "compile")
    add_library(pelk-models-probe-${name} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(pelk-models-probe-${name} PRIVATE PelkCore)
    pelk_models_layer(pelk-models-probe-${name})
  else()
    add_executable(pelk-models-probe-${name} EXCLUDE_FROM_ALL ${source})
    target_link_libraries(pelk-models-probe-${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,PelkModels>")
  endif()
  add_test(NAME pelk-models-layer.${name}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target pelk-models-probe-${name})
  # Two builds of one folder at once would share ninja's logs: one probe at a time.
  set_tests_properties(pelk-models-layer.${name} PROPERTIES LABELS appstate
    PASS_REGULAR_EXPRESSION "${expected}" RESOURCE_LOCK pelk-build-folder)
endfunction()
