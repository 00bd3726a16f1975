// Writes a page with a 1,000-item tree as table of contents and as one
// popup menu of 1,000 items, in the form the renderers write them.
'use strict';

function tocScript(count) {
  const T = 'myToc1';
  const lines = [
    `var ${T} = new QvFwToc_toc('${T}');`,
    `${T}.iconPath = '/images';`, `${T}.iconWidth = '24';`, `${T}.iconHeight = '22';`,
  ];
  const icons = { iconEmpty: 'Empty', iconPlus: 'Plus', iconPlus1: 'Plus1', iconPlus2: 'Plus2', iconMinus: 'Minus',
    iconMinus1: 'Minus1', iconMinus2: 'Minus2', iconLine1: 'Line1', iconLine2: 'Line2', iconLine3: 'Line3',
    iconItem: 'Item', iconFolderExpanded: 'FolderExp', iconFolderCollapsed: 'FolderCol' };
  for (const [field, file] of Object.entries(icons)) lines.push(`${T}.${field} = '/images/${file}.gif';`);
  lines.push(`${T}_node1= ${T}.makeFolder('Root','','','');`);
  // Folders of 30 items each under the root, then their items.
  let id = 1;
  let folder = 0;
  while (id < count) {
    const fid = ++id;
    folder = fid;
    lines.push(`${T}_node${fid}= ${T}.makeFolder('Folder ${fid}','','','');`);
    lines.push(`${T}.insertNode(${T}_node1, ${T}_node${fid});`);
    for (let k = 0; k < 30 && id < count; k++) {
      const iid = ++id;
      lines.push(`${T}_node${iid}= ${T}.makeItem('Item ${iid}', 'guide.htm','','');`);
      lines.push(`${T}.insertNode(${T}_node${folder}, ${T}_node${iid});`);
    }
  }
  return lines.join('\r\n');
}

function menuArray(count) {
  const head = "200,0,0,'#D3D3D3','#D3D3D3','#D3D3D3','#D3D3D3','#000080','#A3A3A3','#A3A3A3',2,'outset',2,'/images/next.gif',24,22,3,true,'left',5,3,null,";
  const items = [];
  for (let i = 1; i <= count; i++) {
    items.push(`"<IMG  align='ABSMIDDLE' SRC='/images/item.gif' BORDER=0>Entry ${i}",'guide.htm','',0`);
  }
  return `QvFwPopup1 = new Array(${head}${items.join(',')})\r\n`;
}

function bigPage(count = 1000) {
  return `<!DOCTYPE html><HTML><HEAD><META CHARSET="utf-8"><TITLE>Big tree</TITLE></HEAD><BODY>
<SCRIPT LANGUAGE='JavaScript' SRC='/js/QvFwToc.js'></SCRIPT>
<SCRIPT LANGUAGE='JavaScript' SRC='/js/QvFwPopup.js'></SCRIPT>
<P><A ID="opener" HREF="#" onMouseOver="startIt(); popUp(elMenu1,event)" onMouseOut="startIt(); popUp(elMenu1,event)">Menu</A></P>
<SCRIPT LANGUAGE='JavaScript1.2'>
${menuArray(count)}</SCRIPT>
<SCRIPT>
${tocScript(count)}
</SCRIPT>
<DIV ID="toc"><SCRIPT>myToc1.display (myToc1_node1,1)</SCRIPT>
</DIV>
</BODY></HTML>`;
}

module.exports = { bigPage };
