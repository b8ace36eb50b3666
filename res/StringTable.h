#pragma once
// The program's string table: UTF-8 texts keyed by their resource id.
#include <string>

enum StringId : int {
    IDS_FILE_CREATE_FAILED = 147,
    IDS_FILE_OPEN_FAILED = 148,
    IDS_INSTALL_INFO_DOWNLOAD_FAILED = 149,
    IDS_FILE_DOWNLOAD_ERROR = 150,
    IDS_INSTALL_INFO_READ_FAILED = 151,
    IDS_DATA_DOWNLOAD_FAILED = 152,
    IDS_TIP_FULL_INSTALL = 153,
    IDS_TIP_LITE_INSTALL = 154,
    IDS_NOT_DOWNLOADABLE_DRIVE = 155,
    IDS_NOT_ENOUGH_SPACE = 156,
    IDS_CONTINUE_DOWNLOAD = 157,
    IDS_SIGNATURE_MISSING = 158,
    IDS_SIGNATURE_BAD = 159,
    IDS_FILE_INCOMPLETE = 160,
    IDS_FILE_ALTERED = 161,
    IDS_FILE_HASH_MISSING = 162,
    IDS_VERIFICATION_ERROR = 163,
    IDS_INSTALLER_OPEN_FAILED = 164,
    IDS_INSTALLER_NEEDS_WINE = 165,
    IDS_OPEN_FOLDER = 166,
    IDS_FOLDER_BUSY = 180,
    IDS_INSTALL_INFO_TOO_LARGE = 181,
    IDS_SIGNATURE_NO_TIMESTAMP = 182,
    IDS_PACKAGE_ROLLBACK = 183,
    IDS_PACKAGE_EXPIRED = 184,
    IDS_FILE_SIZE_MISSING = 185,
    IDS_VERSION_FOLDER_LINK = 186,
    IDS_SIGNING_TIMES_DAMAGED = 187,
    IDS_SIGNATURE_FROM_FUTURE = 188,
    IDS_LAUNCH_FOLDER_FAILED = 189,
    IDS_WINE_FAILED = 190,
    IDS_WINE_OUTPUT = 191,
    IDS_WINE32_MISSING = 192,
    IDS_WINE_FAILED_HINT = 193,
    IDS_OPEN_FOLDER_FAILED = 194,
    IDS_DOWNLOAD_FOLDER_CHANGED = 195,
    IDS_PACKAGE_NEEDS_SPACE = 196,
    IDS_CONFIRM = 197,
    IDS_DISK_FULL = 198,
    IDS_PAUSE = 199,
    IDS_RESUME = 200,
    IDS_NOT_A_FILE = 201,
    IDS_PACKAGE_INCOMPLETE = 211,
    IDS_HOST_NOT_TRUSTED = 212,
    IDS_DESCRIPTION_REFUSED = 213,
    IDS_PACKAGE_COMPLETE = 214,
    IDS_PACKAGE_LINE = 215,
    IDS_LANGUAGE_KOREAN = 216,
    IDS_CLOSE = 217,
    IDS_PROGRESS_NAME = 218,
    IDS_SPEED_LIMIT = 219,
    IDS_LIMIT_OFF = 220,
    IDS_NOTICE_COMPLETE = 221,
    IDS_ST_SPEED = 222,
    IDS_ST_LIMIT = 223,
    IDS_ST_LEFT_HOURS = 224,
    IDS_ST_LEFT_MINUTES = 225,
    IDS_ST_LEFT_SECONDS = 226,
    IDS_ST_WAIT = 227,
    IDS_ST_PAUSED = 228,
    IDS_ST_RESUMED = 229,
    IDS_ST_FILE_LABEL = 230,
    IDS_ST_FILES_DONE = 231,
    IDS_ST_FILES_MOVING = 232,
    IDS_ST_FAILED = 233,
    IDS_ST_STOPPED = 234,
    IDS_ST_SUCCESS = 235,
    IDS_ST_CHECKING = 236,
    IDS_ST_STARTING = 237,
    IDS_ST_STARTED = 238,
    IDS_ST_NOT_STARTED = 239,
    IDS_ST_INSTALL_WINE = 240,
    IDS_ST_AWAIT = 241,
};

// The text of `id` in the user's language (the installed translator's), or "" for an id
// the table does not hold. Safe from any thread; the text stays valid.
const char* LoadResString(int id);

// The text of `id` as written in the table (Korean), whatever the translator.
const char* LoadSourceResString(int id);

// The translation context of the table's texts (lupdate's and the translator's).
inline constexpr const char* kStringTableContext = "StringTable";

// Turns a source text into the user's language; "" means "no translation".
using StringTranslator = std::string (*)(const char* context, const char* sourceText);

// The application installs its translator at start-up; nullptr gives the source texts.
void SetStringTranslator(StringTranslator translator);
