# The folders of src/ in layers, bottom first. A file includes headers of its
# own folder and of the layers below it, never of a layer above; the folders
# that share a layer (the two modes) include nothing of each other. Read by the
# configure of the Windows half, which refuses an include that breaks the rule,
# and run alone it draws the layers as the includes make them:
#   cmake -P cmake/layers.cmake
#
#   ground        bounded text, names, the archive's format and walk, texts,
#                 the product's facts: no system call
#   system        the running program: its module, its own file, the archive
#                 in its resources, the user's shell folders
#   installation  what both modes know of an installation on disk
#   install, uninstall
#                 the two modes
#   setup         the window
#   entry         where the process starts and chooses the mode
set(TARNWHISTLE_LAYERS ground system installation "install,uninstall" setup entry)

# tarnwhistle_layer_of(<folder> <variable>): the folder's layer, counted from
# 0 at the bottom, or -1 for a folder of no layer.
function(tarnwhistle_layer_of folder variable)
    set(index 0)
    foreach(layer IN LISTS TARNWHISTLE_LAYERS)
        string(REPLACE "," ";" folders "${layer}")
        list(FIND folders "${folder}" position)
        if(NOT position EQUAL -1)
            set(${variable} ${index} PARENT_SCOPE)
            return()
        endif()
        math(EXPR index "${index} + 1")
    endforeach()
    set(${variable} -1 PARENT_SCOPE)
endfunction()

# tarnwhistle_read_layers(<src> <broken> <arrows>): every quoted include of
# every file under <src>, checked. <broken> gets one line for each include
# that breaks the rule (and each file in a folder of no layer); <arrows>, the
# pairs "from>to" of the folders one includes from another.
function(tarnwhistle_read_layers src broken arrows)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${src} ${src}/*.h ${src}/*.cpp)
    list(SORT sources)
    set(found_broken)
    set(found_arrows)
    foreach(source IN LISTS sources)
        string(REGEX MATCH "^[^/]+/" from "${source}")
        string(REGEX REPLACE "/$" "" from "${from}")
        tarnwhistle_layer_of("${from}" from_layer)
        if(from_layer EQUAL -1)
            list(APPEND found_broken "src/${source} is in no layer (cmake/layers.cmake)")
            continue()
        endif()
        file(STRINGS ${src}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
            string(REGEX MATCH "^[^/]+/" to "${header}")
            string(REGEX REPLACE "/$" "" to "${to}")
            tarnwhistle_layer_of("${to}" to_layer)
            if(to STREQUAL from)
                continue()
            endif()
            if(to_layer EQUAL -1)
                list(APPEND found_broken "src/${source} includes ${header}, of no layer")
            elseif(to_layer GREATER from_layer)
                list(APPEND found_broken "src/${source} includes ${header}, of a higher layer")
            elseif(to_layer EQUAL from_layer)
                list(APPEND found_broken "src/${source} includes ${header}, of its own layer's other folder")
            else()
                list(APPEND found_arrows "${from}>${to}")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES found_arrows)
    set(${broken} "${found_broken}" PARENT_SCOPE)
    set(${arrows} "${found_arrows}" PARENT_SCOPE)
endfunction()

# tarnwhistle_check_layers(<src>): refuses the configure at the first file
# that breaks the rule, naming every one.
function(tarnwhistle_check_layers src)
    tarnwhistle_read_layers(${src} broken arrows)
    if(broken)
        string(JOIN "\n  " lines ${broken})
        message(FATAL_ERROR "The sources break their layers (see cmake/layers.cmake):\n  ${lines}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    get_filename_component(src ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)
    tarnwhistle_read_layers(${src} broken arrows)
    # Top first, as the house stands: each folder, its files, and the lower
    # folders it includes.
    set(layers ${TARNWHISTLE_LAYERS})
    list(REVERSE layers)
    foreach(layer IN LISTS layers)
        string(REPLACE "," ";" folders "${layer}")
        foreach(folder IN LISTS folders)
            file(GLOB files RELATIVE ${src}/${folder} ${src}/${folder}/*)
            list(LENGTH files count)
            set(below)
            foreach(arrow IN LISTS arrows)
                if(arrow MATCHES "^${folder}>(.*)$")
                    list(APPEND below ${CMAKE_MATCH_1})
                endif()
            endforeach()
            list(SORT below)
            string(JOIN " " below_text ${below})
            if(below_text STREQUAL "")
                set(below_text "(nothing of src/)")
            endif()
            string(LENGTH "${folder}" width)
            math(EXPR pad "13 - ${width}")
            string(REPEAT " " ${pad} gap)
            message("${folder}/${gap}${count} files, includes ${below_text}")
        endforeach()
    endforeach()
    if(broken)
        string(JOIN "\n  " lines ${broken})
        message(FATAL_ERROR "The sources break their layers:\n  ${lines}")
    endif()
    message("No include reaches up a layer or across to the other mode.")
endif()
