// The one dialog the program has: resource 104, "Device Selection", with the sub-system list
// (1000), the video-mode list (1001), OK (IDOK) and Cancel (1002). The dialog procedure fills the
// lists as on Windows; the back end then shows the modes and its answer is played back to the
// procedure as the clicks a user would make.
#include "user/Core.h"

#include <plat/Test.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace plat {

// Gives the index chosen by a test script or the back end; below, any value outside the mode
// list's range is played back as Cancel.
int ScriptedOrBackendModeChoice(const ModeChoice& choice);  // Core.cpp

namespace {

constexpr int kDeviceDialog = 104;
constexpr int kSubSystemList = 1000;
constexpr int kModeList = 1001;
constexpr int kCancelButton = 1002;

// One list box: item texts, a per-item LPARAM kept the same length as items (each LB_ADDSTRING
// adds one of each), and the selected index or LB_ERR when nothing is selected.
struct ListBox {
    std::vector<std::string> items;
    std::vector<LPARAM>      data;
    int                      selection = LB_ERR;
};

// The running dialog: its list boxes keyed by control id, plus what EndDialog recorded; ended
// stays false until the procedure calls EndDialog.
struct DialogCore {
    std::map<int, ListBox> lists;
    bool    ended = false;
    INT_PTR result = 0;
};

// Points at the DialogCore on DialogBoxParamA's stack, so it is non-null only for the length of
// that call.
DialogCore* g_dialog = nullptr;  // modal: one at a time

// The handle given to the procedure is the DialogCore's own address; any other handle, or this one
// once the dialog has returned, finds nothing.
DialogCore* DialogOf(HWND dialog) {
    return g_dialog != nullptr && reinterpret_cast<HWND>(g_dialog) == dialog ? g_dialog : nullptr;
}

}  // namespace

}  // namespace plat

// Runs the whole dialog within this call: WM_INITDIALOG lets the procedure fill the lists, the
// mode list is offered for a choice, and the answer is replayed as a selection change followed by
// OK, or as Cancel. Example: modes {"a","b"} and pick 1 give selection 1, then LBN_SELCHANGE, then
// IDOK unless the procedure has already ended the dialog.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC dialogProc, LPARAM initParam) {
    // Only resource 104 passed as an integer id is known; a second dialog asked for while one runs
    // is refused the same way.
    if (reinterpret_cast<uintptr_t>(templateName) != plat::kDeviceDialog || dialogProc == nullptr || plat::g_dialog != nullptr) {
        plat::LogUser("DialogBoxParamA", "no such dialog");
        SetLastError(1812);  // ERROR_RESOURCE_DATA_NOT_FOUND
        return -1;
    }
    plat::DialogCore dialog;
    // Creating both lists before WM_INITDIALOG lets the procedure fill ids 1000 and 1001; messages
    // to any other id get LB_ERR.
    dialog.lists[plat::kSubSystemList];
    dialog.lists[plat::kModeList];
    plat::g_dialog = &dialog;
    HWND handle = reinterpret_cast<HWND>(&dialog);
    dialogProc(handle, WM_INITDIALOG, 0, initParam);
    // The procedure may end the dialog itself while initialising, in which case no choice is asked
    // for.
    if (!dialog.ended) {
        const plat::ListBox& modes = dialog.lists[plat::kModeList];
        // current is the selection the procedure set while initialising, or LB_ERR (-1) when it
        // set none.
        plat::ModeChoice choice{modes.items, modes.selection};
        int pick = plat::ScriptedOrBackendModeChoice(choice);
        if (pick >= 0 && pick < static_cast<int>(modes.items.size())) {
            dialog.lists[plat::kModeList].selection = pick;
            dialogProc(handle, WM_COMMAND, MAKEWPARAM(plat::kModeList, LBN_SELCHANGE), 0);
            // The selection-change handler may already have ended the dialog, and sending OK after
            // that would overwrite its result.
            if (!dialog.ended) dialogProc(handle, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        } else {
            dialogProc(handle, WM_COMMAND, MAKEWPARAM(plat::kCancelButton, 0), 0);
        }
    }
    // Cleared before the stack object goes away, so later EndDialog or SendDlgItemMessageA calls
    // on this handle fail.
    plat::g_dialog = nullptr;
    if (!dialog.ended) {
        plat::LogUser("DialogBoxParamA", "the dialog procedure did not end the dialog");
        return -1;
    }
    return dialog.result;
}

BOOL EndDialog(HWND handle, INT_PTR result) {
    plat::DialogCore* dialog = plat::DialogOf(handle);
    if (dialog == nullptr) return FALSE;
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

// Implements only list-box messages: an unknown handle or control id gives LB_ERR, and an
// unhandled message gives 0.
LRESULT SendDlgItemMessageA(HWND handle, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    plat::DialogCore* dialog = plat::DialogOf(handle);
    if (dialog == nullptr || dialog->lists.count(id) == 0) return LB_ERR;
    plat::ListBox& list = dialog->lists[id];
    const int count = static_cast<int>(list.items.size());
    const int index = static_cast<int>(wParam);
    switch (message) {
        case LB_ADDSTRING:
            // A null text adds an empty item; the return value is the new item's index, which is
            // the count before adding.
            list.items.push_back(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
            list.data.push_back(0);
            return count;
        case LB_RESETCONTENT:
            // Also clears the selection and every item's data.
            list = plat::ListBox{};
            return 0;
        case LB_SETCURSEL:
            // An out-of-range index, including -1, clears the selection and returns LB_ERR.
            list.selection = index >= 0 && index < count ? index : LB_ERR;
            return index >= 0 && index < count ? index : LB_ERR;
        case LB_GETCURSEL:
            return list.selection;
        case LB_GETCOUNT:
            return count;
        case LB_GETTEXT:
            if (index < 0 || index >= count || lParam == 0) return LB_ERR;
            // The caller's buffer must have room for the text and its terminating zero; the
            // returned length leaves the zero out.
            std::copy(list.items[index].begin(), list.items[index].end(), reinterpret_cast<char*>(lParam));
            reinterpret_cast<char*>(lParam)[list.items[index].size()] = '\0';
            return static_cast<LRESULT>(list.items[index].size());
        case LB_SETITEMDATA:
            if (index < 0 || index >= count) return LB_ERR;
            list.data[index] = lParam;
            return 0;
        case LB_GETITEMDATA:
            return index >= 0 && index < count ? list.data[index] : LB_ERR;
        default:
            return 0;
    }
}
