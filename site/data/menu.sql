-- The Products tree of the sample site. The set-up builds data/menu.db from
-- this file with the sqlite3 command-line tool.
CREATE TABLE menu (
  QVITEMID INTEGER PRIMARY KEY,
  QVLEVEL INTEGER,
  QVTEXT VARCHAR(200),
  QVHREF VARCHAR(200),
  QVTARGET VARCHAR(50),
  QVICON VARCHAR(50),
  QVSHORTCUT VARCHAR(50),
  QVDATE VARCHAR(50),
  QVLIKEAFOLDER VARCHAR(10),
  QVACL VARCHAR(200)
);
INSERT INTO menu VALUES (1, 0, 'Products', '/tree.asp?name=Products', '', '', 'products', '', 'YES', '');
INSERT INTO menu VALUES (2, 1, 'Widgets', '', '', '', 'widgets', '', 'YES', '');
INSERT INTO menu VALUES (3, 2, 'Small widget', '/about.html#small', '', '', 'small', '2024-01-05', '', '');
INSERT INTO menu VALUES (4, 2, 'Large widget', '/about.html#large', '', '', 'large', '2024-02-11', '', '');
INSERT INTO menu VALUES (5, 1, 'Gadgets', '', '', '', 'gadgets', '', 'YES', '');
INSERT INTO menu VALUES (6, 2, 'Gizmo', '/about.html#gizmo', '', '', 'gizmo', '', '', '');
INSERT INTO menu VALUES (7, 1, 'Support', '/about.html#support', '', '', 'support', '', '', '');
