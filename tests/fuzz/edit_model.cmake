# Shared by the fuzz folders of the edit model's file readers: korvel_fuzz_edit_model, the
# edit model records and the parts of the effect framework that registering and reading effects need
# (the menu lists, file probes, choice and media items, anchors and presets stay out: they reach the
# drawing and GPU layers), and korvel_edit_fuzz_target(name sources...), which links them with the
# Qt value types the effect registry names (colours and fonts of the drawing layer).
include_guard(GLOBAL)
find_package(Qt6 REQUIRED COMPONENTS Core Gui)

set(KORVEL_EDIT_MODEL_SOURCES)
foreach(name alias_define anchor_effect anchor_list builtin_registration effect_base effect_define effect_host effect_item item_label
        effect_item_number effect_param_text effect_service movement movement_define movement_params
        file_name_part output_view palette section_position time_curve)
    list(APPEND KORVEL_EDIT_MODEL_SOURCES "${src}/effect/${name}.cpp")
endforeach()
foreach(name object object_file object_section layer layer_object_manager frame_zoom file_text scene
        edit_hooks project project_file effect_manager)
    list(APPEND KORVEL_EDIT_MODEL_SOURCES "${src}/edit/${name}.cpp")
endforeach()
list(APPEND KORVEL_EDIT_MODEL_SOURCES
    ${src}/effect/camera_view.cpp
    ${src}/media/menu_define_base.cpp
    ${src}/core/ini_file.cpp ${src}/core/ini_file_save.cpp
    ${src}/core/config.cpp
    ${src}/core/file.cpp
    ${src}/core/translate_service.cpp
    ${src}/platform/window/qt_translation.cpp)

add_library(korvel_fuzz_edit_model OBJECT ${KORVEL_EDIT_MODEL_SOURCES})
target_link_libraries(korvel_fuzz_edit_model PUBLIC korvel_fuzz_core Qt6::Core Qt6::Gui ${CMAKE_DL_LIBS})

function(korvel_edit_fuzz_target name)
    korvel_fuzz_target(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE korvel_fuzz_edit_model)
endfunction()
