<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutBox</name>
    <message>
        <source>Vantrel %1</source>
        <translation>Vantrel %1</translation>
    </message>
    <message>
        <source>Vantrel is free software under the MIT licence:</source>
        <translation>Vantrel ist freie Software unter der MIT-Lizenz:</translation>
    </message>
    <message>
        <source>you may copy, change and share it freely.</source>
        <translation>Sie dürfen es frei kopieren, ändern und weitergeben.</translation>
    </message>
    <message>
        <source>Contact Me:</source>
        <translation>Kontakt:</translation>
    </message>
    <message>
        <source>Email: %1</source>
        <translation>E-Mail: %1</translation>
    </message>
    <message>
        <source>Website: %1</source>
        <translation>Website: %1</translation>
    </message>
    <message>
        <source>About Vantrel</source>
        <translation>Über Vantrel</translation>
    </message>
</context>
<context>
    <name>BannerAccessibility</name>
    <message>
        <source>Banner</source>
        <translation>Laufschrift</translation>
    </message>
</context>
<context>
    <name>Captions</name>
    <message>
        <source>Tips: Type /n for a full return. Type /t for the time. Type /d for the date.</source>
        <translation>Tipps: /n für einen Umbruch, /t für die Uhrzeit, /d für das Datum.</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>Vantrel - Stopped</source>
        <translation>Vantrel - Angehalten</translation>
    </message>
    <message>
        <source>Vantrel - Running</source>
        <translation>Vantrel - Läuft</translation>
    </message>
    <message>
        <source>&amp;Start Vantrel</source>
        <translation>Vantrel &amp;starten</translation>
    </message>
    <message>
        <source>Sto&amp;p Vantrel</source>
        <translation>Vantrel an&amp;halten</translation>
    </message>
    <message>
        <source>Click to restore window.</source>
        <translation>Klicken, um das Fenster wiederherzustellen.</translation>
    </message>
    <message>
        <source>Right-click for the menu, where Undock gives the space back.</source>
        <translation>Rechtsklick öffnet das Menü; Abdocken gibt den Platz wieder frei.</translation>
    </message>
    <message>
        <source>Un&amp;dock</source>
        <translation>&amp;Abdocken</translation>
    </message>
    <message>
        <source>0  Slowest</source>
        <translation>0  Langsam</translation>
    </message>
    <message>
        <source>&amp;0  Slowest</source>
        <translation>&amp;0  Langsam</translation>
    </message>
    <message>
        <source>3  Default</source>
        <translation>3  Standard</translation>
    </message>
    <message>
        <source>&amp;3  Default</source>
        <translation>&amp;3  Standard</translation>
    </message>
    <message>
        <source>6  Fastest</source>
        <translation>6  Schnell</translation>
    </message>
    <message>
        <source>&amp;6  Fastest</source>
        <translation>&amp;6  Schnell</translation>
    </message>
    <message>
        <source>Use:</source>
        <translation>Von:</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Te&amp;xt</source>
        <translation>Te&amp;xt</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Wählen...</translation>
    </message>
    <message>
        <source>&amp;Preview</source>
        <translation>&amp;Vorschau</translation>
    </message>
    <message>
        <source>Vantrel &amp;Text:</source>
        <translation>Vantrel-&amp;Text:</translation>
    </message>
    <message>
        <source>Enter the text for your vantrel here.</source>
        <translation>Geben Sie hier den Text für Ihr Vantrel ein.</translation>
    </message>
    <message>
        <source>Vantrel Sp&amp;eed:</source>
        <translation>T&amp;empo:</translation>
    </message>
    <message>
        <source>Select your vantrel speed here.</source>
        <translation>Wählen Sie hier das Tempo Ihres Vantrel.</translation>
    </message>
    <message>
        <source>&amp;About Vantrel...</source>
        <translation>Ü&amp;ber Vantrel...</translation>
    </message>
    <message>
        <source>Picture Path:</source>
        <translation>Bildordner:</translation>
    </message>
    <message>
        <source>B&amp;rowse...</source>
        <translation>Wä&amp;hlen...</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>Start the vantrel.</source>
        <translation>Vantrel starten.</translation>
    </message>
    <message>
        <source>Sto&amp;p</source>
        <translation>Sto&amp;pp</translation>
    </message>
    <message>
        <source>Stop the vantrel.</source>
        <translation>Vantrel anhalten.</translation>
    </message>
    <message>
        <source>Shrin&amp;k</source>
        <translation>&amp;Kompakt</translation>
    </message>
    <message>
        <source>Shrink the window. (Click on the vantrel to restore)</source>
        <translation>Fenster verkleinern. (Zum Wiederherstellen auf das Vantrel klicken)</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>S&amp;chließen</translation>
    </message>
    <message>
        <source>Close this window.</source>
        <translation>Dieses Fenster schließen.</translation>
    </message>
    <message>
        <source>&amp;Restore Window</source>
        <translation>Fenster &amp;wiederherstellen</translation>
    </message>
    <message>
        <source>Change Sp&amp;eed...</source>
        <translation>&amp;Tempo ändern...</translation>
    </message>
    <message>
        <source>&amp;Use...</source>
        <translation>&amp;Quelle...</translation>
    </message>
    <message>
        <source>&amp;Text</source>
        <translation>&amp;Text</translation>
    </message>
    <message>
        <source>Text &amp;Options</source>
        <translation>Text-&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Edit Text...</source>
        <translation>Text &amp;bearbeiten...</translation>
    </message>
    <message>
        <source>File O&amp;ptions</source>
        <translation>Datei-O&amp;ptionen</translation>
    </message>
    <message>
        <source>&amp;Preview...</source>
        <translation>&amp;Vorschau...</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Picture Path</source>
        <translation>Bildordner</translation>
    </message>
    <message>
        <source>Browse for a text file</source>
        <translation>Textdatei wählen</translation>
    </message>
    <message>
        <source>Browse for a picture folder</source>
        <translation>Bildordner wählen</translation>
    </message>
    <message>
        <source>Pop-Up</source>
        <translation>Kontextmenü</translation>
    </message>
    <message>
        <source>The picture folder chosen before, %1, is no longer there.</source>
        <translation>Der zuvor gewählte Bildordner %1 ist nicht mehr da.</translation>
    </message>
    <message>
        <source>The picture folder chosen before, %1, holds no space.bmp.</source>
        <translation>Der zuvor gewählte Bildordner %1 enthält keine space.bmp.</translation>
    </message>
    <message>
        <source>Start failed: no text file is chosen.</source>
        <translation>Start misslungen: keine Textdatei gewählt.</translation>
    </message>
    <message>
        <source>Start failed: the text file cannot be read.</source>
        <translation>Start misslungen: Textdatei nicht lesbar.</translation>
    </message>
    <message>
        <source>Start failed: the text could not be prepared.</source>
        <translation>Start misslungen: Text nicht vorbereitet.</translation>
    </message>
    <message>
        <source>Start failed: the picture folder has no space.bmp.</source>
        <translation>Start misslungen: Bildordner ohne space.bmp.</translation>
    </message>
    <message>
        <source>Vantrel [%1] - Running</source>
        <translation>Vantrel [%1] - Läuft</translation>
    </message>
    <message>
        <source>Vantrel [%1] - Stopped</source>
        <translation>Vantrel [%1] - Angehalten</translation>
    </message>
    <message>
        <source>Vantrel - Paused</source>
        <translation>Vantrel - Pausiert</translation>
    </message>
    <message>
        <source>Vantrel [%1] - Paused</source>
        <translation>Vantrel [%1] - Pausiert</translation>
    </message>
    <message>
        <source>Stopped: the text file is gone.</source>
        <translation>Angehalten: Textdatei nicht mehr da.</translation>
    </message>
    <message>
        <source>Stopped: the text file cannot be read.</source>
        <translation>Angehalten: Textdatei nicht lesbar.</translation>
    </message>
    <message>
        <source>No glyphs for: %1</source>
        <translation>Keine Bilder für: %1</translation>
    </message>
</context>
<context>
    <name>TextFileChooser</name>
    <message>
        <source>Select Vantrel Text</source>
        <translation>Vantrel-Text wählen</translation>
    </message>
    <message>
        <source>Text Files (%1)</source>
        <extracomment>The name of the file dialog&apos;s filter; %1 is the pattern it matches.</extracomment>
        <translation>Textdateien (%1)</translation>
    </message>
</context>
<context>
    <name>frmEditText</name>
    <message>
        <source>&amp;Old Text:</source>
        <translation>&amp;Bisher:</translation>
    </message>
    <message>
        <source>&amp;New Text:</source>
        <translation>&amp;Neu:</translation>
    </message>
    <message>
        <source>O&amp;K</source>
        <translation>O&amp;K</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Edit Text</source>
        <translation>Text bearbeiten</translation>
    </message>
</context>
<context>
    <name>frmPicPath</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Select Picture Folder</source>
        <translation>Bildordner wählen</translation>
    </message>
    <message>
        <source>The picture folder could not be saved, so it is used only until Vantrel closes.</source>
        <translation>Der Bildordner konnte nicht gespeichert werden; er gilt nur, bis Vantrel geschlossen wird.</translation>
    </message>
    <message>
        <source>&amp;Glyph Set</source>
        <translation>&amp;Zeichensatz</translation>
    </message>
    <message>
        <source>Glyph files here: %1, space.bmp among them.</source>
        <translation>Zeichendateien hier: %1, darunter space.bmp.</translation>
    </message>
    <message>
        <source>Glyph files here: %1, but no space.bmp: the banner could not start from this folder.</source>
        <translation>Zeichendateien hier: %1, aber keine space.bmp: Aus diesem Ordner könnte die Laufschrift nicht starten.</translation>
    </message>
    <message>
        <source>No glyph files here: the banner could not start from this folder.</source>
        <translation>Keine Zeichendateien hier: Aus diesem Ordner könnte die Laufschrift nicht starten.</translation>
    </message>
    <message>
        <source>This folder holds no space.bmp, the blank glyph, so the banner could not start from it. Use it all the same?</source>
        <translation>Dieser Ordner enthält keine space.bmp, das leere Zeichen, daher könnte die Laufschrift nicht aus ihm starten. Trotzdem verwenden?</translation>
    </message>
</context>
<context>
    <name>frmPreview</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Preview of</source>
        <translation>Vorschau von</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <extracomment>The preview&apos;s title: the file&apos;s path follows.</extracomment>
        <translation>Vorschau von %1</translation>
    </message>
</context>
</TS>
