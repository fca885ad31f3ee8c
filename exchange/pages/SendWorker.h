#pragma once

class CSendDlg;

// Starts a worker thread that sends the send page's text to the client chosen
// in its combo box, as bytes of the ANSI code page followed by one zero byte.
void StartSendWorker(CSendDlg* page);
