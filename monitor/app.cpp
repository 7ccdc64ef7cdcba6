#include "monitor/app.h"

namespace {

const BYTE kGerman = 7;

} // namespace

CPavixApp theApp;

CPavixApp::CPavixApp() : m_language(kGerman) {}
