#ifndef UI_IMAGELIST_H
#define UI_IMAGELIST_H

#include <windows.h>

#include <commctrl.h>

// Owner of an image list: destroys the list it still holds when it goes.
class CImageList
{
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // FALSE when the object already holds a list or the list cannot be made.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Adds the images of the bitmap, the mask colour transparent; returns the index of the
    // first, -1 on failure. The bitmap stays the caller's.
    int Add(HBITMAP bitmap, COLORREF mask);
    // Gives the list up without destroying it.
    HIMAGELIST Detach();

    HIMAGELIST m_hImageList;
};

#endif
