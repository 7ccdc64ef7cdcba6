/*
 * Holds one image list handle under single ownership. Create fills an empty holder, Add appends
 * masked bitmaps, Detach hands the handle out, and the destructor destroys whatever is still held.
 */
#include "ui/imagelist.h"

CImageList::CImageList() : m_hImageList(nullptr) {}

CImageList::~CImageList()
{
    if (m_hImageList) {
        ImageList_Destroy(m_hImageList);
    }
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    // Refusing keeps the held list from being overwritten and lost.
    if (m_hImageList) {
        return FALSE;
    }
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

int CImageList::Add(HBITMAP bitmap, COLORREF mask)
{
    return m_hImageList ? ImageList_AddMasked(m_hImageList, bitmap, mask) : -1;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}
