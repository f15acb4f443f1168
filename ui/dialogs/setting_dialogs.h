#pragma once
// The dialogs of the program-wide settings: cache sizes, log, common operation, file output,
// backups and histories, display. Each shows the members the owning services bind to the settings
// file; only OK copies the fields back (and has the services act on the new values where they must
// at once); cancel changes nothing. The settings reach the disk with the settings file at shutdown.
// UI thread only.

#include "window/dialog/dialog_template.h"

namespace Dialog {

class CacheSizeDialog : public DialogTemplate {
public:
    CacheSizeDialog() { title = L"キャッシュサイズの設定"; }
    // New cache limits and the file handle limit apply at once (surplus entries and files go).
    bool show();
};

class LogSettingDialog : public DialogTemplate {
public:
    LogSettingDialog() { title = L"ログの設定"; }
    bool show();
};

class GeneralSettingDialog : public DialogTemplate {
public:
    GeneralSettingDialog() { title = L"共通操作の設定"; }
    bool show();
};

class OutputFileSettingDialog : public DialogTemplate {
public:
    OutputFileSettingDialog() { title = L"ファイル出力の設定"; }
    bool show();
};

class BackupDialog : public DialogTemplate {
public:
    BackupDialog() { title = L"バックアップ履歴の設定"; }
    // OK also trims the project and backup histories (surplus backup files deleted) and restarts the
    // backup timer.
    void show();
};

class DislpaySettingDialog : public DialogTemplate {
public:
    DislpaySettingDialog() { title = L"画面の設定"; }
    // The high-DPI mode is read at the next start only.
    void show();
};

} // namespace Dialog
