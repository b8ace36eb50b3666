#pragma once
// The program's string table: UTF-8 texts keyed by their resource id.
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
};

// The text of `id`, or "" for an id the table does not hold.
const char* LoadResString(int id);
