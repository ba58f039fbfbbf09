# The text catalogue: the message tables are checked and turned into the catalogue classes
# at build time. A missing message or mismatched values fail the build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QV_L10N_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/l10n)
set(QV_L10N_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/l10n)
set(QV_L10N_TABLES
  ${QV_L10N_SOURCE_DIR}/messages_en.txt
  ${QV_L10N_SOURCE_DIR}/messages_ms.txt
  ${QV_L10N_SOURCE_DIR}/messages_zh.txt
  ${QV_L10N_SOURCE_DIR}/messages_zh_Hant.txt)
set(QV_L10N_OUTPUTS
  ${QV_L10N_OUTPUT_DIR}/app_localizations.h
  ${QV_L10N_OUTPUT_DIR}/app_localizations_en.cpp
  ${QV_L10N_OUTPUT_DIR}/app_localizations_ms.cpp
  ${QV_L10N_OUTPUT_DIR}/app_localizations_zh.cpp)

add_custom_command(
  OUTPUT ${QV_L10N_OUTPUTS}
  COMMAND Python3::Interpreter ${QV_L10N_SOURCE_DIR}/generate_catalogue.py
    --out ${QV_L10N_OUTPUT_DIR}
    --en ${QV_L10N_SOURCE_DIR}/messages_en.txt
    --ms ${QV_L10N_SOURCE_DIR}/messages_ms.txt
    --zh ${QV_L10N_SOURCE_DIR}/messages_zh.txt
    --zh-hant ${QV_L10N_SOURCE_DIR}/messages_zh_Hant.txt
  DEPENDS ${QV_L10N_SOURCE_DIR}/generate_catalogue.py ${QV_L10N_TABLES}
  COMMENT "Checking and generating the text catalogue"
  VERBATIM)
target_sources(app PRIVATE ${QV_L10N_OUTPUTS})
