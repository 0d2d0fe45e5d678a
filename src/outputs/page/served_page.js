(()=>{let source,quiet,said="",over=false;
const el=id=>document.getElementById(id);
function status(text,kind){const link=el("link");link.textContent=text;link.className=kind}
function announce(){const turn=el("turn"),now=el("now-name"),asked=el("now-asked"),
state=el("state"),actions=el("actions"),c=document.body.classList;
let text=turn?turn.textContent:"";
if(c.contains("stopped")||c.contains("concluded"))text=(state?state.textContent+". ":"")+text;
else if(c.contains("setup"))text+=actions?": "+actions.textContent:"";
else if(now)text+=": "+now.textContent+(asked&&asked.textContent?". "+asked.textContent:"");
if(text!==said){said=text;el("live").textContent=text}}
function take(html){const page=new DOMParser().parseFromString(html,"text/html");
document.title=page.title;document.body.className=page.body.className;
for(const part of["header","main","footer"]){const was=document.querySelector(part),
now=page.querySelector(part);if(was&&now)was.replaceWith(document.adoptNode(now))}
fit();age();announce()}
function lost(){status("The tracker is not reachable; trying again…","lost")}
function heard(){clearTimeout(quiet);
quiet=setTimeout(()=>{source.close();if(!over)lost();connect()},40000)}
function connect(){source=new EventSource("events");heard();
source.onopen=()=>{over=false;status("Live","");heard()};
source.addEventListener("state",e=>{heard();take(e.data)});
source.addEventListener("alive",heard);
source.addEventListener("end",()=>{over=true;clearTimeout(quiet);source.close();
status("The tracker has stopped.","over");setTimeout(connect,3000)});
source.onerror=()=>{const refused=source.readyState===EventSource.CLOSED;
if(refused){clearTimeout(quiet);source.close();setTimeout(connect,3000)}
if(!over)refused?status("The tracker is busy: too many viewers; trying again…","lost"):lost()}}
addEventListener("load",()=>{announce();connect()})})();
