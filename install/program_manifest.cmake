# install.exe's manifest (common controls 6, system DPI awareness, supported systems), which
# install.rc embeds: a change to it rebuilds the resources.
if(TARGET install_program)
  set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/resources/install.rc APPEND PROPERTY
    OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/install.manifest")
endif()
