# Batches of a target's sources compiled as one file (KORVEL_UNITY_BUILD): most of a build here is
# instantiating the same std, Qt and test templates in every file, which a batch does once.
# A batch holds up to 8 files of one folder. A file listed in KORVEL_UNITY_ALONE compiles alone: its
# file-local names clash with a neighbour's, or what it includes does not mix with the others.

set(KORVEL_UNITY_ALONE
    effects/object/camera_lights.cpp platform/gpu/gl_loader.cpp
    tests/core/event_command_test.cpp tests/core/file_name_test.cpp tests/core/ini_file_test.cpp
    tests/core/setting_service_test.cpp tests/core/tables_test.cpp
    tests/core/translate_service_test.cpp tests/core/ui_metrics_test.cpp
    tests/edit/command_golden_test.cpp tests/edit/layer_operations_test.cpp
    tests/edit/lifecycle_test.cpp tests/effect/effect_item_test.cpp
    tests/effect/effect_list_test.cpp tests/effect/effect_preset_test.cpp
    tests/effects/bokeh_test.cpp tests/effects/distortion_test.cpp tests/effects/edge_test.cpp
    tests/effects/filter_render_test.cpp tests/effects/key_test.cpp tests/effects/mask_test.cpp
    tests/effects/motion_blur_test.cpp tests/effects/noise_test.cpp
    tests/effects/render_scene_test.cpp tests/media/object_shader_test.cpp
    tests/script/obj_draw_test.cpp tests/script/obj_load_test.cpp)

# korvel_unity_batches(target): call it in the folder that made the target, after its sources.
function(korvel_unity_batches target)
    if(NOT KORVEL_UNITY_BUILD)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE path)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        cmake_path(GET relative PARENT_PATH folder)
        string(MAKE_C_IDENTIFIER "${folder}" folder_id)
        if(NOT DEFINED count_${folder_id})
            set(count_${folder_id} 0)
        endif()
        # The position counts every file of the folder, so leaving one out moves no other.
        math(EXPR batch "${count_${folder_id}} / 8")
        math(EXPR count_${folder_id} "${count_${folder_id}} + 1")
        if(NOT relative IN_LIST KORVEL_UNITY_ALONE)
            set_source_files_properties("${path}" PROPERTIES UNITY_GROUP "${folder_id}_${batch}")
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # In a batch, a file-local function nobody calls usually means its calls now reach a neighbour's
    # overload: an error. GCC's subobject-linkage check takes every batched file for a header whose
    # classes must not hold file-local types, which says nothing here.
    target_compile_options(${target} PRIVATE -Werror=unused-function -Wno-subobject-linkage)
endfunction()
