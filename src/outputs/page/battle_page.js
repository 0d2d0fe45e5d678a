function fit(){for(const list of document.querySelectorAll("[data-fit]")){
const items=[...list.children],more=document.getElementById(list.id+"-more");
items.forEach(i=>{i.hidden=false});more.hidden=false;more.textContent="+0 more";
const room=list.getBoundingClientRect().bottom+1;let hidden=0;
for(let k=items.length-1;k>=0&&items[k].getBoundingClientRect().bottom>room;--k){
items[k].hidden=true;++hidden}
const left=hidden+Number(list.dataset.more||0);more.textContent="+"+left+" more";
more.hidden=left===0}}
function age(){const t=document.querySelector("time");if(!t)return;
const s=Math.max(0,Math.round((Date.now()-Date.parse(t.dateTime))/1000));
t.textContent=new Date(t.dateTime).toLocaleTimeString();
document.getElementById("age").textContent=s<60?s+" s ago":s<3600?Math.floor(s/60)+" min ago":
Math.floor(s/3600)+" h ago"}
addEventListener("load",()=>{fit();age();setInterval(age,1000)});addEventListener("resize",fit);
