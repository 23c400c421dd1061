// The program's entry point: the toolkit creates the application object and
// runs its event loop once SimApp::OnInit has succeeded.
#include "app/SimApp.h"

wxIMPLEMENT_APP(phonara::SimApp);
