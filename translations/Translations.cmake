# Quillar's translations: one Qt Linguist file per language (translations/quillar_<lang>.ts),
# compiled into the App library under qrc:/i18n/. English is the source language and needs no
# file. Included from src/CMakeLists.txt once the App target exists.
#
#   cmake --build build --target update_translations   # refresh the .ts files from the sources
#
# The normal build only compiles the .ts files; it never rewrites them.
find_package(Qt6 6.4 REQUIRED COMPONENTS LinguistTools)

# Every file that holds a text the user sees: the App library's C++ and views, and the service
# client and platform code whose messages the screens show.
set(QUILLAR_I18N_SOURCES ${QUILLAR_APP_SOURCES} ${QUILLAR_CORE_SOURCES})
foreach(f ${QUILLAR_APP_QML})
  list(APPEND QUILLAR_I18N_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
endforeach()
file(GLOB QUILLAR_TS_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/quillar_*.ts)
set(QUILLAR_LUPDATE_OPTIONS -no-obsolete -locations none -no-ui-lines -silent)

qt_add_lupdate(App
    TS_FILES ${QUILLAR_TS_FILES}
    SOURCES ${QUILLAR_I18N_SOURCES}
    INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR}
    OPTIONS ${QUILLAR_LUPDATE_OPTIONS})
qt_add_lrelease(App
    TS_FILES ${QUILLAR_TS_FILES}
    OPTIONS -silent
    QM_FILES_OUTPUT_VARIABLE QUILLAR_QM_FILES)
qt_add_resources(App quillar_translations
    PREFIX /i18n
    BASE ${CMAKE_CURRENT_BINARY_DIR}
    FILES ${QUILLAR_QM_FILES})

# For the translation tests: every text of the sources as lupdate finds them now
# (quillar_sources.ts), and a pseudo-translation that marks each one as ⟦text⟧
# (quillar_pseudo.qm). Built only for the tests, never installed.
set(QUILLAR_I18N_DIR ${CMAKE_BINARY_DIR}/i18n)
set(QUILLAR_I18N_LIST ${QUILLAR_I18N_DIR}/sources.lst)
list(JOIN QUILLAR_I18N_SOURCES "\n" i18n_list)
file(CONFIGURE OUTPUT ${QUILLAR_I18N_LIST} CONTENT "-I${CMAKE_CURRENT_SOURCE_DIR}\n${i18n_list}\n")
add_custom_command(
    OUTPUT ${QUILLAR_I18N_DIR}/quillar_sources.ts ${QUILLAR_I18N_DIR}/quillar_pseudo.qm
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUILLAR_I18N_DIR}/quillar_sources.ts
    COMMAND Qt6::lupdate ${QUILLAR_LUPDATE_OPTIONS} @${QUILLAR_I18N_LIST}
            -ts ${QUILLAR_I18N_DIR}/quillar_sources.ts
    COMMAND python3 ${CMAKE_SOURCE_DIR}/translations/pseudo-translate
            ${QUILLAR_I18N_DIR}/quillar_sources.ts ${QUILLAR_I18N_DIR}/quillar_pseudo.ts
    COMMAND Qt6::lrelease -silent ${QUILLAR_I18N_DIR}/quillar_pseudo.ts
            -qm ${QUILLAR_I18N_DIR}/quillar_pseudo.qm
    DEPENDS ${QUILLAR_I18N_SOURCES} ${CMAKE_SOURCE_DIR}/translations/pseudo-translate
    COMMENT "Pseudo-translating every text of the sources"
    VERBATIM)
add_custom_target(quillar_pseudo_translation
    DEPENDS ${QUILLAR_I18N_DIR}/quillar_pseudo.qm)
set_property(GLOBAL PROPERTY QUILLAR_I18N_DIR ${QUILLAR_I18N_DIR})
