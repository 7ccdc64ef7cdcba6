#ifndef UI_DIALOG_H
#define UI_DIALOG_H

#include "ui/wnd.h"

class CDialog;

// What DoDataExchange works on: the dialog and the direction (FALSE: to the controls).
struct CDataExchange
{
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds control to the dialog's control id, once.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// A modeless dialog made from a template of the application's resource module. The dialog
// window is subclassed, so its messages (WM_INITDIALOG among them) go through WindowProc,
// and the dialog class's procedure is the default processing.
class CDialog : public CWnd
{
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Creates the dialog with parentOrOwner (else the parent given at construction) as its
    // parent (a child template) or its owner; FALSE when it could not be created.
    BOOL Create(UINT templateId, CWnd* parentOrOwner = nullptr);

    // Runs DoDataExchange in the given direction.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Enter, Esc and Tab of a modeless dialog: its keyboard and mouse input goes through
    // IsDialogMessageW.
    BOOL PreTranslateMessage(MSG* msg) override;
    // IDOK and IDCANCEL go to OnOK and OnCancel; other commands it does not handle go to its
    // owner's (for a child: its parent's) object, then to the application object.
    BOOL OnCmdMsg(UINT id, int code) override;

protected:
    // UpdateData(FALSE); TRUE lets Windows set the focus.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* dx);
    // Both destroy the dialog.
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    friend INT_PTR CALLBACK UiDialogProc(HWND, UINT, WPARAM, LPARAM);
};

// The dialog procedure of CDialog: binds the dialog under creation and answers
// WM_INITDIALOG with OnInitDialog; everything else is left to the subclassed window.
INT_PTR CALLBACK UiDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
