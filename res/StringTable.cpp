#include "StringTable.h"

const char* LoadResString(int id)
{
    switch (id) {
    case IDS_FILE_CREATE_FAILED:
        return "다운로드 중 파일 생성을 실패하였습니다. 프로그램을 종료 후 실행해 보시거나 재부팅 후 실행해 "
               "보시기 바랍니다.";
    case IDS_FILE_OPEN_FAILED:
        return "파일 열기 실패";
    case IDS_INSTALL_INFO_DOWNLOAD_FAILED:
        return "install 정보를 다운로드 실패 하였습니다.\n인터넷 회선을 점검해 보시길 바랍니다.";
    case IDS_FILE_DOWNLOAD_ERROR:
        return "파일다운로드 오류";
    case IDS_INSTALL_INFO_READ_FAILED:
        return "install 정보를 읽지 못했습니다.\n다시 실행파일을 다운 받은 후에 실행해 주시기 바랍니다. "
               "불편을 드려 죄송합니다.";
    case IDS_DATA_DOWNLOAD_FAILED:
        return "Data.7z 파일을 다운로드 실패 하였습니다.\n인터넷 회선을 점검해 보시길 바랍니다.";
    case IDS_TIP_FULL_INSTALL:
        return "추가적인 다운로드가 필요 없는 전체 설치버젼을 다운로드 받습니다. (약 10GB 용량 필요)";
    case IDS_TIP_LITE_INSTALL:
        return "Full Install 에 비해 해상도가 낮은 설치 버젼입니다. (약 4.5GB 용량 필요)";
    case IDS_NOT_DOWNLOADABLE_DRIVE:
        return "다운로드 가능한 드라이브 경로가 아닙니다.";
    case IDS_NOT_ENOUGH_SPACE:
        return "선택된 경로에 여유 공간이 부족 합니다.";
    case IDS_CONTINUE_DOWNLOAD:
        return "같은 파일이 존재 합니다. 이어서 계속 다운로드 하시겠습니까?";
    case IDS_SIGNATURE_MISSING:
        return "install 정보의 서명 파일이 없습니다.\n패키지를 확인할 수 없어 다운로드를 중단합니다.";
    case IDS_SIGNATURE_BAD:
        return "install 정보의 서명이 올바르지 않습니다.\n다른 키로 서명되었거나 install 정보가 "
               "변조되었습니다. 다운로드를 중단합니다.";
    case IDS_FILE_INCOMPLETE:
        return "파일이 완전하지 않습니다 (예상보다 짧습니다):";
    case IDS_FILE_ALTERED:
        return "파일이 변조되었거나 손상되었습니다 (해시가 다릅니다):";
    case IDS_FILE_HASH_MISSING:
        return "install 정보에 이 파일의 해시가 없습니다. 다운로드를 중단합니다:";
    case IDS_VERIFICATION_ERROR:
        return "패키지 검증 오류";
    case IDS_INSTALLER_OPEN_FAILED:
        return "설치 프로그램을 실행하지 못했습니다.\n다운로드한 파일을 직접 실행해 주시기 바랍니다.";
    case IDS_FOLDER_BUSY:
        return "이 폴더에는 다른 다운로더가 이미 다운로드하고 있습니다.\n그 다운로드가 끝난 후에 다시 실행해 "
               "주시기 바랍니다:";
    case IDS_INSTALL_INFO_TOO_LARGE:
        return "install 정보 또는 그 서명 파일이 허용된 크기보다 큽니다.\n패키지를 확인할 수 없어 다운로드를 "
               "중단합니다.";
    case IDS_SIGNATURE_NO_TIMESTAMP:
        return "install 정보의 서명에 서명 시각이 없습니다.\n패키지를 확인할 수 없어 다운로드를 중단합니다.";
    case IDS_PACKAGE_ROLLBACK:
        return "install 정보가 이미 받은 것보다 오래 전에 서명되었습니다.\n이전 버전으로 되돌리려는 시도일 "
               "수 있어 다운로드를 중단합니다.";
    case IDS_PACKAGE_EXPIRED:
        return "install 정보의 서명이 너무 오래되었습니다.\n최신 패키지를 확인할 수 없어 다운로드를 "
               "중단합니다.";
    case IDS_FILE_SIZE_MISSING:
        return "install 정보에 이 파일의 크기가 없습니다. 다운로드를 중단합니다:";
    case IDS_DOWNLOAD_FOLDER_CHANGED:
        return "다운로드 폴더가 실행 중에 바뀌었거나 삭제되었습니다:";
    case IDS_PACKAGE_NEEDS_SPACE:
        return "다운로드 폴더의 여유 공간이 부족하여 설치 파일을 받을 수 없습니다 (필요한 공간 > 남은 공간):";
    case IDS_VERSION_FOLDER_LINK:
        return "버전 폴더가 심볼릭 링크입니다. 링크를 따라 파일을 쓰지 않으므로 다운로드를 중단합니다:";
    case IDS_INSTALLER_NEEDS_WINE:
        return "설치 프로그램을 실행할 프로그램이 없습니다.\n이 설치 프로그램은 Windows 프로그램이므로 "
               "실행하려면 Wine 같은 Windows 호환 계층이 필요합니다.";
    case IDS_OPEN_FOLDER:
        return "폴더 열기";
    default:
        return "";
    }
}
